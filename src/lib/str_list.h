// StrNode lists: a doubly linked list of heap strings, named by a pointer to its first node
// (nullptr for an empty list). The JAM base keeps the kludge lines of a message in one.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/short_str.h"

struct StrNode {
  StrNode* prev = nullptr;
  StrNode* next = nullptr;
  std::unique_ptr<uint8_t[]> text;  // count byte, then the bytes; nullptr for no text
};

// Links a new node holding s behind the last node; an empty list gets it as its head.
void AppendStr(StrNode*& head, const ShortStr& s);
StrNode* NextNode(const StrNode* node);  // nullptr for nullptr
StrNode* LastNode(StrNode* node);        // nullptr for nullptr
ShortStr NodeText(const StrNode* node);  // empty for nullptr or a node without text
// Frees from head to the end of the list (unlinking head from a node before it); head = nullptr.
void FreeStrList(StrNode*& head);
