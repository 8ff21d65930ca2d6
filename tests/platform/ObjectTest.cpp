#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/Lock.h"
#include "platform/Object.h"

namespace {

int gAlive = 0;

class Counter : public Object {
public:
    Counter() { ++gAlive; }
    ~Counter() override { --gAlive; }
    void bump() { ++calls; }
    void take(Object* o) { argument = o; }
    int calls = 0;
    Object* argument = nullptr;
};

class Special : public Counter {};

}  // namespace

TEST(ObjectRef, OwnershipFollowsTheReferences) {
    {
        Ref<Counter> a = makeRef<Counter>();
        EXPECT_EQ(gAlive, 1);
        EXPECT_EQ(a->retainCount(), 1);
        Ref<Counter> b = a;
        EXPECT_EQ(a->retainCount(), 2);
        Ref<Object> base = b;  // up-conversion shares the object
        EXPECT_EQ(a->retainCount(), 3);
        Ref<Counter> moved = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->retainCount(), 3);
        moved.reset();
        base = nullptr;
        EXPECT_EQ(a->retainCount(), 1);
    }
    EXPECT_EQ(gAlive, 0);
}

TEST(ObjectRef, CastsAnswerNullForOtherClasses) {
    Ref<Object> plain = makeRef<Counter>();
    Ref<Object> special = makeRef<Special>();
    EXPECT_FALSE(refCast<Special>(plain));
    EXPECT_TRUE(refCast<Special>(special));
    EXPECT_TRUE(refCast<Counter>(special));
    EXPECT_FALSE(refCast<Counter>(Ref<Object>()));
}

TEST(Selectors, CallbacksCompareByTargetAndSelector) {
    Ref<Counter> a = makeRef<Counter>(), b = makeRef<Counter>();
    Callback bumpA{a.get(), selector(&Counter::bump)};
    EXPECT_TRUE(bumpA.isSet());
    EXPECT_EQ(bumpA, (Callback{a.get(), selector(&Counter::bump)}));
    EXPECT_FALSE(bumpA == (Callback{b.get(), selector(&Counter::bump)}));
    EXPECT_FALSE((Callback{a.get(), nullptr}).isSet());

    bumpA.perform();
    bumpA.perform();
    EXPECT_EQ(a->calls, 2);
    EXPECT_EQ(b->calls, 0);

    // A selector of a base class runs on a derived object.
    Ref<Special> s = makeRef<Special>();
    performSelector(s.get(), selector(&Counter::bump));
    EXPECT_EQ(s->calls, 1);
    performSelector(a.get(), selector(&Counter::take), b.get());
    EXPECT_EQ(a->argument, b.get());
    performSelector(nullptr, selector(&Counter::bump));  // nobody to call: nothing happens
    bumpA.clear();
    EXPECT_FALSE(bumpA.isSet());
}

TEST(ObjectWeak, ReadsNullOnceTheObjectDiesAndKeepsNothingAlive) {
    Weak<Counter> never;
    EXPECT_EQ(never.get(), nullptr);
    EXPECT_FALSE(never.expired());  // it pointed at nothing, so nothing died

    Ref<Counter> a = makeRef<Counter>();
    Weak<Counter> w = a.get();
    Weak<Counter> copy = w;
    Weak<Object> base = a.get();
    Weak<Counter> moved = std::move(copy);
    EXPECT_EQ(a->retainCount(), 1);  // not retained
    EXPECT_EQ(w.get(), a.get());
    EXPECT_EQ(moved, w);
    EXPECT_EQ(base, static_cast<Object*>(a.get()));
    EXPECT_FALSE(w.expired());

    a.reset();
    EXPECT_EQ(gAlive, 0);
    for (const Weak<Counter>* x : {&w, &moved}) {
        EXPECT_EQ(x->get(), nullptr);
        EXPECT_TRUE(x->expired());
    }
    EXPECT_EQ(base.get(), nullptr);
    // The record goes with the last reference (the leak checker watches it).
    w.reset();
    EXPECT_FALSE(w.expired());
}

TEST(ObjectWeak, ACallbackOfADeadTargetIsUnsetAndPerformsNothing) {
    Ref<Counter> a = makeRef<Counter>();
    Callback bump{a.get(), selector(&Counter::bump)};
    Callback same = bump;
    a.reset();
    EXPECT_FALSE(bump.isSet());
    EXPECT_TRUE(bump.targetDied());
    bump.perform();  // nobody to call
    EXPECT_FALSE((Callback{}).targetDied());
    EXPECT_EQ(bump, same);
}

TEST(ObjectWeak, ADelegateIsWeakWhenItIsAnObjectAndPlainOtherwise) {
    struct Listener {
        virtual ~Listener() = default;
    };
    struct ObjectListener : Object, Listener {};
    struct PlainListener : Listener {};

    auto object = makeRef<ObjectListener>();
    WeakInterface<Listener> toObject = object.get();
    PlainListener plain;
    WeakInterface<Listener> toPlain = &plain;
    EXPECT_EQ(toObject.get(), static_cast<Listener*>(object.get()));
    EXPECT_EQ(object->retainCount(), 1);
    object.reset();
    EXPECT_EQ(toObject.get(), nullptr);
    EXPECT_EQ(toPlain.get(), &plain);
    EXPECT_FALSE(WeakInterface<Listener>());
}

TEST(RecursiveLockTest, TheHolderMayTakeItAgainOthersWait) {
    RecursiveLock lock;
    lock.lock();
    lock.lock();
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
    lock.unlock();
    std::thread([&] {
        otherGotIt = lock.tryLock();
        if (otherGotIt) lock.unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(ClockTest, AnInstalledSourceReplacesTheMonotonicClock) {
    double before = Clock::absoluteTime();
    EXPECT_GE(Clock::absoluteTime(), before);
    ManualClock manual(50.0);
    Clock::setSource(&manual);
    EXPECT_EQ(Clock::absoluteTime(), 50.0);
    manual.advance(1.0 / 60);
    EXPECT_DOUBLE_EQ(Clock::absoluteTime(), 50.0 + 1.0 / 60);
    Clock::setSource(nullptr);
    EXPECT_GE(Clock::absoluteTime(), before);
}
