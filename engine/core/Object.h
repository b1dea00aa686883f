#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

namespace engine {

// Common base of everything that lives in a scene: it can be named in the log and held through
// generation-checked handles (Ref<T>) that read as null once it is gone.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual std::string ObjectName() const = 0;

    uint32_t HandleIndex() const { return handleIndex_; }
    uint32_t HandleGeneration() const { return handleGeneration_; }

    // Looks a handle up; null when the object it named has been removed since.
    static Object* Resolve(uint32_t index, uint32_t generation);
    static size_t LiveCount();

protected:
    // Called when the object is removed but its memory is freed later (removal at once during a
    // frame), so that handles to it read as null from that moment on.
    void RetireHandle();

private:
    uint32_t handleIndex_ = 0;
    uint32_t handleGeneration_ = 0;
};

// A handle to an object that never dangles: once the target is removed, the handle reads as null.
// Index zero is never used, so a default handle is null.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p) {
            index_ = p->HandleIndex();
            generation_ = p->HandleGeneration();
        }
    }
    // Only upcasts convert implicitly; a handle to a base reaches a derived type through RefCast,
    // which checks the type.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    T* Get() const { return index_ ? static_cast<T*>(Object::Resolve(index_, generation_)) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    operator T*() const { return Get(); }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    // A template so comparing with any pointer type is an exact match rather than a choice between
    // this and the built-in comparison through the conversion above.
    template <class U>
    bool operator==(U* p) const {
        return Get() == p;
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// The checked downcast of a handle: null when the target is gone or is not a T.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& from) {
    return Ref<T>(dynamic_cast<T*>(from.Get()));
}

} // namespace engine
