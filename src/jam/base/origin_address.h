// The address of a message's origin as its OADDRESS subfield or its origin line writes it:
// "zone:net/node.point" read as the numbers after a place of the text.
#pragma once

#include <cstdint>

#include "jam/base/jam_records.h"
#include "lib/short_str.h"

// 1-based place of the first decimal digit at or after pos; 0 when there is none.
int SkipToDigit(const ShortStr& text, int pos);
// The decimal number at or after pos (0 when none, or when it does not fit 32 signed bits);
// pos is left just after its digits (0 when there were none).
int32_t ReadNumber(const ShortStr& text, int& pos);
// The address from the numbers after 1-based place pos of text (a point only after a ".").
OriginAddress AddressAfter(const ShortStr& text, int pos);
