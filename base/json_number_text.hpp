#pragma once
// Shortest round-trip decimal text of floats, in the layouts the client writes.
#include <string>

#include "base/types.hpp"

namespace talvo {

// f32 as written into relay frames: null for NaN/inf, "0.0"/"-0.0" for zeros,
// plain notation when the first digit's exponent d is in [-6, 12]
// ("1.0", "0.000001", "1000000000000.0"), else scientific ("1e+13", "1e-7").
void append_json_f32(std::string& out, f32 v);
// f64 of a JSON value tree: plain for d in [-5, 15], else scientific with a
// signed exponent ("1e+100", "5e-324"); NaN and infinities give null.
void append_json_f64(std::string& out, f64 v);
// f64 as an error text describes it: plain for d in [-5, 15] with ".0" behind
// an integral value ("1.0", "-0.0", "1.5"), else scientific without a plus
// sign ("1e300", "1.5e-7").
std::string float_description_text(f64 v);

}  // namespace talvo
