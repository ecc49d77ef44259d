// The entry points of the fuzz targets, shared by the libFuzzer programs and by the test that
// feeds the seed corpora and every input that ever crashed through them in `make test`. Each
// aborts when the code under test breaks a rule it checks.
#pragma once

#include <cstddef>
#include <cstdint>

// The input is a script: compiled, and when it compiles, evaluated on every message of a
// small fixed base.
void FuzzScript(const uint8_t* data, size_t size);
// The input is a base: two little-endian 16-bit lengths, then that many bytes of .JDX and of
// .JDT, the rest .JHR. Every position is read and searched; what is found goes through the
// index, text and copy writers, and the copy must be a valid base holding exactly those texts.
void FuzzBase(const uint8_t* data, size_t size);
