// Linked into a test build of the program alone: every allocation fails
// while standard input is a terminal whose echo is off, as during a march at
// a terminal, so that a test sees what memory that runs out there does.
// Before and after the march it succeeds as ever.
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

bool echo_is_off()
{
    termios settings{};
    return tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & (ECHO | ECHONL)) == 0;
}

void* allocated(std::size_t size, std::size_t alignment)
{
    if (echo_is_off()) {
        throw std::bad_alloc();
    }
    void* const p =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(size != 0 ? size : 1)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocated(size, 0); }
void* operator new[](std::size_t size) { return allocated(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocated(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocated(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
