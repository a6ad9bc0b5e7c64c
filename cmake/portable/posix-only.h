/* Read before every source of a build with ZIRIVEZ_PORTABLE_POSIX, which
   compiles with _POSIX_C_SOURCE=200809L and _DEFAULT_SOURCE and without
   _GNU_SOURCE. GCC's C++ library was configured with glibc's GNU-only
   clock waits in view; without _GNU_SOURCE glibc does not declare them, so
   the library is told here that they are not there. */
#if defined(__has_include)
#if __has_include(<bits/c++config.h>)
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
#endif
#endif
