#pragma once
// One object of a type for each thread that asks for it, made on its first use there and
// destroyed when the thread ends. On Linux a thread_local. On Windows a fiber-local slot of
// the system's whose callback destroys it: the MinGW runtime's thread_local frees an object's
// storage before its destructor runs when the thread ends (the destructor then reads freed
// memory and the process dies), so objects with destructors are never kept in one there.

#include <memory>

namespace qelt::platform {

#ifdef _WIN32
namespace detail {
using SlotDestroy = void (*)(void*);
// A new slot whose values destroy is called on when their thread ends; the slot lives as long
// as the process.
unsigned long newThreadSlot(SlotDestroy destroy);
void* threadSlotValue(unsigned long slot);
void setThreadSlotValue(unsigned long slot, void* value);
}  // namespace detail
#endif

template <typename T>
T& perThread() {
#ifdef _WIN32
    static const unsigned long slot =
        detail::newThreadSlot([](void* value) { delete static_cast<T*>(value); });
    if (void* value = detail::threadSlotValue(slot)) return *static_cast<T*>(value);
    auto made = std::make_unique<T>();
    detail::setThreadSlotValue(slot, made.get());
    return *made.release();
#else
    thread_local T value;
    return value;
#endif
}

}  // namespace qelt::platform
