#include "nonzero_words.h"

// The processor check of the tests' portable copy of the plug-in: the wide
// form is never taken, whatever the processor, so that the portable form is
// run and compared on machines that have AVX2.
bool wide_word_search_available() { return false; }
