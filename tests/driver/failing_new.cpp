// Links into the driver in place of the global array new, so that the
// driver meets a free store that is out of memory at its first array
// allocation. The real datafit library is linked too but must never be
// reached on this path.
//
// Only operator new[](std::size_t) is replaced; it never returns memory, so
// no operator delete[] ever receives a pointer it did not allocate (which
// the address sanitizer would report as an allocation/deallocation
// mismatch).

#include <cstddef>
#include <new>

void *operator new[](std::size_t)
{
    throw std::bad_alloc();
}
