// Offsets as the stored-message format gives them.
#include "msgdir/msg_records.h"

#include "jam/base/jam_records.h"

// Needs all 190 bytes at b: the last read, next_reply, takes bytes 188 and 189. The text pointers
// stay usable only as long as the buffer behind b does.
void DecodeStoredMsgHeader(const uint8_t* b, StoredMsgHeader* h) {
  h->from = b;
  h->to = b + 36;
  h->subject = b + 72;
  h->date = b + 144;
  h->times_read = GetLE16(b + 164);
  h->dest_node = GetLE16(b + 166);
  h->orig_node = GetLE16(b + 168);
  h->cost = GetLE16(b + 170);
  h->orig_net = GetLE16(b + 172);
  h->dest_net = GetLE16(b + 174);
  for (int k = 0; k < 4; ++k) h->words[k] = GetLE16(b + 176 + 2 * k);
  h->reply = GetLE16(b + 184);
  h->attr = GetLE16(b + 186);
  h->next_reply = GetLE16(b + 188);
}
