#pragma once
// Reference-counted base of every object that is retained and released, weak
// references to such objects, and the target/selector callbacks that replace
// the platform's message sends.

#include <cstddef>
#include <type_traits>
#include <utility>

class Object;

// The record that weak references to one object share. The object makes it
// when the first weak reference is taken and clears `object` when it dies; the
// record itself goes with the last of them. Main thread only, like the
// callbacks that use it.
struct WeakBlock {
    Object* object;
    int count;  // weak references, plus one while the object lives
};

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() {
        if (weak_) {
            weak_->object = nullptr;
            dropWeakBlock(weak_);
        }
    }

    void retain() const noexcept { ++refCount_; }
    void release() const noexcept {
        if (--refCount_ == 0) delete this;
    }
    int retainCount() const noexcept { return refCount_; }

    // The object's weak record, made on first use, with one more reference.
    WeakBlock* acquireWeakBlock() const {
        if (!weak_) weak_ = new WeakBlock{const_cast<Object*>(this), 1};
        ++weak_->count;
        return weak_;
    }
    static void dropWeakBlock(WeakBlock* block) noexcept {
        if (block && --block->count == 0) delete block;
    }

private:
    mutable int refCount_ = 0;
    // Objects that never become a weak target pay only this pointer.
    mutable WeakBlock* weak_ = nullptr;
};

// A counted reference: copying retains, destruction releases.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* p) noexcept : p_(p) {
        if (p_) p_->retain();
    }
    Ref(const Ref& o) noexcept : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
    ~Ref() {
        if (p_) p_->release();
    }

    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
    // Gives up the reference without releasing it.
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.p_ == b; }

private:
    T* p_ = nullptr;
};

// A reference that does not keep its object alive and reads null once the
// object is gone. Whatever lives later at the same address is another object:
// it has its own record, so the old reference never reaches it.
template <class T>
class Weak {
    static_assert(std::is_base_of_v<Object, T>, "weak references point at Object subclasses");

public:
    Weak() noexcept = default;
    Weak(std::nullptr_t) noexcept {}
    Weak(T* p) : block_(p ? static_cast<const Object*>(p)->acquireWeakBlock() : nullptr) {}
    Weak(const Ref<T>& r) : Weak(r.get()) {}
    Weak(const Weak& o) noexcept : block_(o.block_) {
        if (block_) ++block_->count;
    }
    Weak(Weak&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
    ~Weak() { Object::dropWeakBlock(block_); }

    Weak& operator=(Weak o) noexcept {
        std::swap(block_, o.block_);
        return *this;
    }

    T* get() const noexcept { return block_ && block_->object ? static_cast<T*>(block_->object) : nullptr; }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    // Pointed at an object once, and that object has died since.
    bool expired() const noexcept { return block_ && !block_->object; }
    void reset() noexcept { Weak().swap(*this); }
    void swap(Weak& o) noexcept { std::swap(block_, o.block_); }

    friend bool operator==(const Weak& a, const Weak& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Weak& a, const T* b) noexcept { return a.get() == b; }
    friend bool operator==(const Weak& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

private:
    WeakBlock* block_ = nullptr;
};

// A delegate: an interface held without retaining it. When the object behind
// it is an Object the reference is weak and reads null once it has died; any
// other implementer is kept as a plain pointer that its owner clears.
template <class I>
class WeakInterface {
public:
    WeakInterface() noexcept = default;
    WeakInterface(I* p) : p_(p), anchor_(dynamic_cast<Object*>(p)), anchored_(anchor_.get() != nullptr) {}

    I* get() const noexcept { return anchored_ && !anchor_.get() ? nullptr : p_; }
    I* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

private:
    I* p_ = nullptr;
    Weak<Object> anchor_;
    bool anchored_ = false;
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

// Checked down-cast of a reference; null when the object is of another class.
template <class T, class U>
Ref<T> refCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

// Selectors: member functions of Object subclasses, called on a target.
using SEL = void (Object::*)();
using SEL1 = void (Object::*)(Object*);

template <class C>
constexpr SEL selector(void (C::*method)()) noexcept {
    static_assert(std::is_base_of_v<Object, C>, "selectors belong to Object subclasses");
    return static_cast<SEL>(method);
}

template <class C>
constexpr SEL1 selector(void (C::*method)(Object*)) noexcept {
    static_assert(std::is_base_of_v<Object, C>, "selectors belong to Object subclasses");
    return static_cast<SEL1>(method);
}

inline void performSelector(Object* target, SEL sel) {
    if (target && sel) (target->*sel)();
}

inline void performSelector(Object* target, SEL1 sel, Object* argument) {
    if (target && sel) (target->*sel)(argument);
}

// A completion callback: target and selector, compared by both. The target is
// not retained and may die first: the callback then reads as unset and
// performs nothing.
struct Callback {
    Weak<Object> target;
    SEL selector = nullptr;

    bool isSet() const noexcept { return target.get() != nullptr && selector != nullptr; }
    // Was given a target that has died since.
    bool targetDied() const noexcept { return target.expired(); }
    void perform() const { performSelector(target.get(), selector); }
    void clear() noexcept { *this = Callback{}; }
    friend bool operator==(const Callback& a, const Callback& b) noexcept {
        return a.target == b.target && a.selector == b.selector;
    }
};
