// StrNode lists: append at the end, walk, read and free the kludge lines of a message.
#include "lib/str_list.h"

#include <cstring>

// Keeps strings in heap nodes linked both ways, each node owning its text. The caller holds just
// the head, so an append walks to the tail and takes longer as the list grows. Deleting a node
// does not delete its neighbours, so a list must be released through FreeStrList.
void AppendStr(StrNode*& head, const ShortStr& s) {
  StrNode* node = new StrNode;
  node->text.reset(new uint8_t[s.size() + 1]);
  node->text[0] = static_cast<uint8_t>(s.size());
  if (s.size() > 0) std::memcpy(node->text.get() + 1, s.data(), s.size());
  if (head == nullptr) {
    head = node;
    return;
  }
  StrNode* last = LastNode(head);
  node->prev = last;
  last->next = node;
}

StrNode* NextNode(const StrNode* node) {
  return node != nullptr ? node->next : nullptr;
}

StrNode* LastNode(StrNode* node) {
  if (node == nullptr) return nullptr;
  while (node->next != nullptr) node = node->next;
  return node;
}

ShortStr NodeText(const StrNode* node) {
  if (node == nullptr || !node->text) return ShortStr();
  return ShortStr(
      std::string_view(reinterpret_cast<const char*>(node->text.get() + 1), node->text[0]));
}

void FreeStrList(StrNode*& head) {
  StrNode* node = head;
  // Without this the nodes that stay would end in a pointer to a freed one.
  if (node != nullptr && node->prev != nullptr) node->prev->next = nullptr;
  while (node != nullptr) {
    StrNode* next = node->next;
    delete node;
    node = next;
  }
  head = nullptr;
}
