#include "jam/results/export_recoding.h"

#include <algorithm>

namespace {
constexpr unsigned char kCp866HorizontalLine = 196;
// Bytes of a text recoded at once (up to the next line end).
constexpr size_t kTextPiece = 64 * 1024;
}  // namespace

ExportRecoding::ExportRecoding(const Charset& user) : user_(user), cp866_(FindCharset("CP866")) {
  rule_ = HoldsBoxDrawing(user) ? Recoder(*FindCharset("UTF-8"), user).Recode("\u2500") : "-";
}

const Recoder& ExportRecoding::From(const Charset* from) {
  if (from == nullptr) from = cp866_;
  std::unique_ptr<Recoder>& recoder = recoders_[from->id()];
  if (!recoder) recoder = std::make_unique<Recoder>(*from, user_);
  return *recoder;
}

std::string ExportRecoding::Own(std::string_view text) {
  std::string out;
  size_t start = 0;
  for (size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size() && static_cast<unsigned char>(text[k]) != kCp866HorizontalLine) continue;
    out += From(cp866_).Recode(text.substr(start, k - start));
    if (k < text.size()) out += rule_;
    start = k + 1;
  }
  return out;
}

std::string ExportRecoding::Field(const Charset* from, std::string_view text) {
  return From(from).Recode(text);
}

std::string ExportRecoding::Text(const Charset* from, std::string_view text) {
  std::string out;
  WriteText(from, text, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

void ExportRecoding::WriteText(const Charset* from, std::string_view text,
                               const std::function<void(std::string_view)>& write) {
  if (from == nullptr) from = cp866_;
  const Recoder& recoder = From(from);
  // Lines of single-byte and UTF-8 texts recode alone, as a line end is a byte of its own in
  // both; a single-byte text recodes byte by byte, so it is cut anywhere (but inside CR LF).
  const bool by_pieces = from->kind() != CharsetKind::kOther && user_.kind() != CharsetKind::kOther;
  const bool anywhere = from->kind() == CharsetKind::kSingleByte;
  const auto line_end = [&text](size_t k) { return text[k] == '\r' || text[k] == '\n'; };
  std::string lines;
  bool open_line = false;  // what went out so far does not end its last line
  for (size_t k = 0; k < text.size();) {
    size_t end = text.size();
    if (by_pieces && end - k > kTextPiece) {
      end = k + kTextPiece;
      while (!anywhere && end < text.size() && !line_end(end - 1)) ++end;
      if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n') ++end;
    }
    lines.clear();
    lines.reserve(end - k + 1);
    for (; k < end; ++k) {
      const char c = text[k];
      if (c == '\r') {
        lines.push_back('\n');
        if (k + 1 < end && text[k + 1] == '\n') ++k;
      } else if (c != '\0') {
        lines.push_back(c);
      }
    }
    if (lines.empty()) continue;
    open_line = lines.back() != '\n';
    if (end == text.size() && open_line) {
      lines.push_back('\n');
      open_line = false;
    }
    write(recoder.Recode(lines));
  }
  if (open_line) write(recoder.Recode("\n"));  // the last piece held only NULs
}

namespace {
// An unfinished line is recoded in parts of about this size; the parts end before a byte that
// begins a character.
constexpr size_t kLongLinePart = 65536;
}  // namespace

std::string ExportRecoding::TextPiece(const Charset* from, std::string_view piece,
                                      TextPieces* state) {
  std::string& lines = state->pending;
  for (size_t k = 0; k < piece.size(); ++k) {
    const char c = piece[k];
    const bool lf_of_cr = state->after_cr && c == '\n';
    state->after_cr = c == '\r';
    if (lf_of_cr || c == '\0') continue;
    lines.push_back(c == '\r' ? '\n' : c);
    state->last = lines.back();
    state->any = true;
  }
  size_t done = lines.rfind('\n');
  done = done == std::string::npos ? 0 : done + 1;
  if (lines.size() - done > kLongLinePart) {
    done = lines.size();
    const Charset& source = from != nullptr ? *from : *cp866_;
    if (source.kind() == CharsetKind::kUtf8) {
      while (done > 0 && (static_cast<unsigned char>(lines[done - 1]) & 0xC0) == 0x80) --done;
      // Before the lead byte, which goes with its continuation; a run of continuation bytes
      // alone decodes byte by byte anyway.
      done = done > 0 ? done - 1 : lines.size();
    } else if (source.kind() == CharsetKind::kOther) {
      done = 0;  // a stateful charset is recoded by lines only
    }
  }
  if (done == 0) return std::string();
  std::string out = From(from).Recode(std::string_view(lines).substr(0, done));
  lines.erase(0, done);
  return out;
}

std::string ExportRecoding::TextEnd(const Charset* from, TextPieces* state) {
  if (state->any && state->last != '\n') state->pending.push_back('\n');
  std::string out = From(from).Recode(state->pending);
  state->pending.clear();
  return out;
}

const Recoder& ExportRecoding::ToUtf8(const Charset* from) {
  if (from == nullptr) from = cp866_;
  std::unique_ptr<Recoder>& recoder = to_utf8_[from->id()];
  if (!recoder) recoder = std::make_unique<Recoder>(*from, *FindCharset("UTF-8"));
  return *recoder;
}

std::string ExportRecoding::Column(const Charset* from, std::string_view text, int width) {
  std::string column = ToUtf8(from).Recode(text);
  int chars = 0;
  size_t end = 0;
  for (; end < column.size(); ++end) {
    const bool lead = (static_cast<unsigned char>(column[end]) & 0xC0) != 0x80;
    if (lead && chars++ == width) break;
  }
  column.resize(end);
  if (chars < width) column.append(static_cast<size_t>(width - chars), ' ');
  if (!from_utf8_) from_utf8_ = std::make_unique<Recoder>(*FindCharset("UTF-8"), user_);
  return from_utf8_->Recode(column);
}
