#pragma once
// TMethod<R(Args...)>: an event handler as an object bound to one of its member
// functions (the method pointer of the event slots).
//
// Unlike std::function two handlers can be compared: they are equal when both
// the object (Data) and the member function (code) are equal. A lambda has no
// such identity and cannot be a handler. A default-constructed TMethod is the
// empty slot.

#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

template <typename Signature>
class TMethod;

template <typename R, typename... Args>
class TMethod<R(Args...)> {
    struct TAnyClass {};
    using TAnyCode = void (TAnyClass::*)();
    using TInvoker = R (*)(const TMethod &, Args...);

public:
    constexpr TMethod() noexcept = default;

    // AData->*ACode; AData may be of a class derived from the one declaring ACode.
    template <typename TObj, typename TClass>
    TMethod(TObj *AData, R (TClass::*ACode)(Args...)) noexcept
        : FData(static_cast<void *>(static_cast<TClass *>(AData))), FInvoke(&Invoke<TClass, decltype(ACode)>)
    {
        StoreCode(ACode);
    }

    template <typename TObj, typename TClass>
    TMethod(const TObj *AData, R (TClass::*ACode)(Args...) const) noexcept
        : FData(const_cast<void *>(static_cast<const void *>(static_cast<const TClass *>(AData)))),
          FInvoke(&Invoke<const TClass, decltype(ACode)>)
    {
        StoreCode(ACode);
    }

    // True when the slot holds a handler (the code is set).
    bool Assigned() const noexcept { return FInvoke != nullptr; }
    explicit operator bool() const noexcept { return Assigned(); }

    // The object the handler is bound to; nullptr for the empty handler.
    void *Data() const noexcept { return FData; }

    // Calling the empty handler raises std::bad_function_call.
    R operator()(Args... AArgs) const
    {
        if (!FInvoke)
            throw std::bad_function_call();
        return FInvoke(*this, std::forward<Args>(AArgs)...);
    }

    friend bool operator==(const TMethod &A, const TMethod &B) noexcept
    {
        return A.FData == B.FData && A.FInvoke == B.FInvoke && std::memcmp(A.FCode, B.FCode, sizeof A.FCode) == 0;
    }

private:
    template <typename TCode>
    void StoreCode(TCode ACode) noexcept
    {
        static_assert(sizeof(TCode) == sizeof(TAnyCode), "unsupported member function pointer size");
        std::memcpy(FCode, &ACode, sizeof ACode);
    }

    // Not inlined: at a call site where the object is known, the compiler
    // would otherwise warn about the virtual-call branch of the member pointer
    // call reading past a small non-polymorphic object.
    template <typename TClass, typename TCode>
    [[gnu::noinline]] static R Invoke(const TMethod &AMethod, Args... AArgs)
    {
        TCode code;
        std::memcpy(&code, AMethod.FCode, sizeof code);
        return (static_cast<TClass *>(AMethod.FData)->*code)(std::forward<Args>(AArgs)...);
    }

    void *FData = nullptr;
    TInvoker FInvoke = nullptr;
    alignas(TAnyCode) unsigned char FCode[sizeof(TAnyCode)] = {};
};
