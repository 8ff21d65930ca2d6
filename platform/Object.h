#pragma once
// Reference-counted base of every object that is retained and released, and the
// target/selector callbacks that replace the platform's message sends.

#include <cstddef>
#include <type_traits>
#include <utility>

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    void retain() const noexcept { ++refCount_; }
    void release() const noexcept {
        if (--refCount_ == 0) delete this;
    }
    int retainCount() const noexcept { return refCount_; }

private:
    mutable int refCount_ = 0;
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

// A completion callback: target (not retained) and selector, compared by both.
struct Callback {
    Object* target = nullptr;
    SEL selector = nullptr;

    bool isSet() const noexcept { return target != nullptr && selector != nullptr; }
    void perform() const { performSelector(target, selector); }
    void clear() noexcept { *this = Callback{}; }
    friend bool operator==(const Callback& a, const Callback& b) noexcept {
        return a.target == b.target && a.selector == b.selector;
    }
};
