#pragma once

// The byte loops of keying and blending are the full-size hot path. GCC
// builds a second copy of each marked loop for AVX2 and picks one when the
// program starts; that needs the dynamic loader's help, which Linux has and
// Windows lacks. The loops work on integers only, so both copies give the
// same bytes. ThreadSanitizer builds keep one copy: the sanitizer
// instruments the function that picks the copy, which the loader calls
// while it relocates the program, before the sanitizer has started.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define QUORLIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORLIN_VECTOR_CLONES
#endif
