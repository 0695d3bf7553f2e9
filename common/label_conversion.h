// How one element of a label image becomes an int32 label: the rule both
// plug-ins apply to their first argument (label_image.cpp), and that
// whatever predicts or checks what they will see applies with them (the
// labelmex command's value checks, reports and previews). Nothing of the
// host in here, so that host-side code can include it as it is; plain
// C++11, as the plug-ins are built with whatever compiler a host's mex
// brings.
//
// One overload per element type of the eight classes a label image may
// have. int64 and uint64 have none: the plug-ins refuse those classes, and
// a call with them does not compile.
#ifndef LABELMEX_COMMON_LABEL_CONVERSION_H
#define LABELMEX_COMMON_LABEL_CONVERSION_H

#include <cstdint>

// double and single: truncation toward zero; NaN, infinities and values
// whose truncation leaves the int32 range become INT32_MIN. The range test
// is written so that NaN fails it, and the cast only ever sees values it
// can represent.
inline int32_t label_of_real(double v)
{
    return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : INT32_MIN;
}

inline int32_t label_of(double v) { return label_of_real(v); }
inline int32_t label_of(float v) { return label_of_real(v); }
inline int32_t label_of(int8_t v) { return v; }
inline int32_t label_of(uint8_t v) { return v; }
inline int32_t label_of(int16_t v) { return v; }
inline int32_t label_of(uint16_t v) { return v; }
inline int32_t label_of(int32_t v) { return v; }

// uint32 keeps its bit pattern: 2^31 and above wrap to v - 2^32. Written
// without casting a value int32 cannot hold, which C++ before 2020 leaves
// to the compiler.
inline int32_t label_of(uint32_t v)
{
    return v <= 2147483647u ? static_cast<int32_t>(v) : static_cast<int32_t>(v - 2147483648u) - 2147483647 - 1;
}

// Whether the conversion keeps v as it is: false for NaN, infinities,
// fractions and values outside int32, and for uint32 values of 2^31 and
// above. -0.0 is kept (as 0).
template <typename T>
inline bool label_is_exact(T v)
{
    return static_cast<double>(label_of(v)) == static_cast<double>(v);
}

#endif
