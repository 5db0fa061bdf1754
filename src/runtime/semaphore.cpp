// A small counting semaphore (count 1 of 1) for the event ring, portable across both
// builds; unlike a mutex it may be released by a thread other than the one that took it.
#include <condition_variable>
#include <mutex>
#include <new>

#include "runtime/semaphore.h"
#include "zn/zngfx.h"

namespace zn {

struct Semaphore {
    std::mutex mutex;
    std::condition_variable available;
    int count = 1;
};

Semaphore* semaphore_create() {
    return new (std::nothrow) Semaphore;
}

void semaphore_destroy(Semaphore* holder) {
    delete holder;
}

void semaphore_wait(Semaphore* holder) {
    if (holder == nullptr)
        return;
    std::unique_lock lock(holder->mutex);
    holder->available.wait(lock, [holder] { return holder->count > 0; });
    --holder->count;
}

void semaphore_release(Semaphore* holder) {
    if (holder == nullptr)
        return;
    {
        std::lock_guard lock(holder->mutex);
        if (holder->count >= 1)
            return;  // never above the maximum of 1
        ++holder->count;
    }
    holder->available.notify_one();
}

}  // namespace zn
