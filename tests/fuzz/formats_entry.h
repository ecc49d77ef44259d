// The entry point of the fuzz target of the Squish and *.MSG readers, shared by its libFuzzer
// program and by the test that feeds it the seed corpus and every input that ever crashed it.
#pragma once

#include <cstddef>
#include <cstdint>

// The input is an area. Byte 0: bit 0 clear a Squish area, set a *.MSG directory; bit 1 the
// search by characters (messages read in their charsets). Squish: a little-endian 16-bit
// length, that many bytes of .SQI, the rest .SQD. *.MSG: files, each a byte whose low three
// bits give its number less one and bit 3 its letter case, a little-endian 16-bit length and
// that many bytes. Every position is read and searched; what is found goes through the index,
// text, JSON and copy writers, and the copy must be a valid JAM base holding those texts.
void FuzzFormats(const uint8_t* data, size_t size);
