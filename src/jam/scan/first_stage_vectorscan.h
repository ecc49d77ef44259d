// The first stage's Vectorscan engine for the search inside lines: every pattern of a stage in
// one database, each place the bracket set of its bytes. A build without Vectorscan has the
// class, but never an available one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jam/scan/stage_pattern.h"

class VectorscanDatabase {
 public:
  VectorscanDatabase();
  ~VectorscanDatabase();
  VectorscanDatabase(const VectorscanDatabase&) = delete;
  VectorscanDatabase& operator=(const VectorscanDatabase&) = delete;

  static bool Available();
  // The expression the stage looks for (for tests and for Build).
  static std::string ExpressionOf(const LinearPattern& pattern);
  // Makes the database of the patterns; false when Vectorscan refuses it (or is missing).
  bool Build(const std::vector<const LinearPattern*>& patterns);
  // Sets (*answers)[k] to 1 for each pattern k found in the n bytes at text; leaves the others
  // as they are.
  void Scan(const uint8_t* text, int32_t n, std::vector<uint8_t>* answers);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  unsigned patterns_ = 0;
};
