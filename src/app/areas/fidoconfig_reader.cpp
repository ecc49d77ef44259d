// The fidoconfig directives: one reader walks the main file and its includes, keeping the
// state that spans files (variables, if-blocks, comment character) in one place.
#include "app/areas/fidoconfig_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string_view>
#include <utility>

#include "app/areas/config_conditions.h"
#include "app/areas/config_variables.h"
#include "app/areas/config_words.h"
#include "app/areas/text_lines.h"

namespace {

constexpr std::string_view kCommentChars = "!#$%;";

class FidoconfigReader {
 public:
  FidoconfigReader(std::vector<ConfigLine>* out, std::vector<std::string>* warnings)
      : out_(out), warnings_(warnings) {}

  // Reads the main file and, as their include lines come, the files it includes, each on the
  // stack of files being read (not on the call stack: a chain of includes may be long).
  // given: the main file's lines as read already, with its identity.
  Status Read(const std::string& path, const std::vector<std::string>* given,
              const FileIdentity& given_identity);
  void CheckClosed(const std::string& path) {
    if (conditions_.Open()) warnings_->push_back("trawlex: " + path + ": if without endif");
  }

 private:
  // A file being read: its lines and the next of them.
  struct OpenFile {
    std::string path;
    std::vector<std::string> own;  // lines read here; the main file's may be given
    const std::vector<std::string>* lines = nullptr;
    FileIdentity identity;
    size_t next = 0;
  };

  // Puts the file on the stack; included_at is the place of the include line.
  Status Open(const std::string& path, const std::string& included_at,
              const std::vector<std::string>* given, const FileIdentity& given_identity);
  // The next logical line of the file on top (continued lines joined); *first: its number.
  std::string NextLogicalLine(OpenFile& file, int* first) const;
  std::string StripComment(const std::string& line) const;
  void Warn(const std::string& file, int line, const std::string& text) {
    warnings_->push_back("trawlex: " + file + ":" + std::to_string(line) + ": " + text);
    held_ += warnings_->back().size();  // counted against the bound after the line
  }
  // Counts bytes the list holds against kMaxAreaListBytes.
  Status Charge(size_t bytes, const std::string& file, int line);
  Status Expand(std::string_view text, const std::string& file, int line, std::string* out);
  Status Directive(const std::string& raw, const std::string& file, int line);
  Status Conditional(std::string_view keyword, std::string_view raw_rest, bool has_backquote,
                     const std::string& file, int line, bool* was);
  Status Include(std::string_view name, const std::string& file, int line);

  std::vector<ConfigLine>* out_;
  std::vector<std::string>* warnings_;
  ConfigConditions conditions_;
  ConfigVariables variables_;
  char comment_ = '#';
  std::deque<OpenFile> reading_;  // the chain of files being read, main file first
  std::set<std::pair<unsigned long long, unsigned long long>> reading_ids_;
  size_t held_ = 0;  // bytes read and made so far
};

// A comment is the whole line when the comment character comes first (after blanks), or the
// rest of a line from a comment character with a blank before it and a blank or the end after.
std::string FidoconfigReader::StripComment(const std::string& line) const {
  std::string_view text = TrimBlanks(line);
  if (!text.empty() && text.front() == comment_) return std::string();
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == comment_ && IsBlank(line[i - 1]) &&
        (i + 1 == line.size() || IsBlank(line[i + 1]))) {
      return line.substr(0, i);
    }
  }
  return line;
}

Status FidoconfigReader::Open(const std::string& path, const std::string& included_at,
                              const std::vector<std::string>* given,
                              const FileIdentity& given_identity) {
  OpenFile file;
  file.path = path;
  file.identity = given_identity;
  size_t bytes = 0;
  if (given == nullptr) {
    // At most what is left of the bound of the whole list.
    Status status = ReadTextLines(path, &file.own, &file.identity,
                                  kMaxAreaListBytes - std::min(held_, kMaxAreaListBytes), &bytes);
    if (!status) return status;
  } else {
    for (const std::string& line : *given) bytes += line.size() + 1;
  }
  const auto id = std::make_pair(file.identity.device, file.identity.inode);
  if (reading_ids_.count(id) != 0) {
    return Status::RunError(kIncludeLoopCode,
                            "Include of file " + path + " within itself (" + included_at + ")");
  }
  Status charged = Charge(bytes, path, 1);
  if (!charged) return charged;
  reading_ids_.insert(id);
  reading_.push_back(std::move(file));
  OpenFile& top = reading_.back();
  top.lines = given != nullptr ? given : &top.own;
  return Status::Ok();
}

std::string FidoconfigReader::NextLogicalLine(OpenFile& file, int* first) const {
  const std::vector<std::string>& lines = *file.lines;
  size_t i = file.next;
  *first = static_cast<int>(i) + 1;
  std::string logical;
  for (;;) {
    // Trailing blanks go, but the one before a final backslash marks a continued line.
    std::string right = StripComment(lines[i]);
    while (!right.empty() && IsBlank(right.back())) right.pop_back();
    bool continued = right.size() >= 2 && right.back() == '\\' && IsBlank(right[right.size() - 2]);
    if (!continued || i + 1 == lines.size()) {
      if (continued) right.pop_back();
      logical += right;
      break;
    }
    right.pop_back();
    logical += right;
    ++i;
  }
  file.next = i + 1;
  return logical;
}

Status FidoconfigReader::Read(const std::string& path, const std::vector<std::string>* given,
                              const FileIdentity& given_identity) {
  Status status = Open(path, std::string(), given, given_identity);
  if (!status) return status;
  while (!reading_.empty()) {
    OpenFile& file = reading_.back();
    if (file.next == file.lines->size()) {
      reading_ids_.erase(std::make_pair(file.identity.device, file.identity.inode));
      reading_.pop_back();
      continue;
    }
    int first = 0;
    const std::string logical = NextLogicalLine(file, &first);
    // A copy: an include puts another file on the stack.
    const std::string name = file.path;
    if (logical.size() > kMaxConfigLine) {
      return Status::RunError(kConfigLimitCode, LineTooLongPlace(name, first));
    }
    status = Directive(logical, name, first);
    if (!status) return status;
    // What the line made (its warnings, the place kept with it) counts too.
    status = Charge(0, name, first);
    if (!status) return status;
  }
  return Status::Ok();
}

Status FidoconfigReader::Charge(size_t bytes, const std::string& file, int line) {
  held_ += bytes;
  if (held_ <= kMaxAreaListBytes) return Status::Ok();
  return Status::RunError(kConfigLimitCode, ListTooLargePlace(file, line));
}

Status FidoconfigReader::Expand(std::string_view text, const std::string& file, int line,
                                std::string* out) {
  if (!variables_.ExpandWithin(text, kMaxConfigLine, out)) {
    return Status::RunError(kConfigLimitCode,
                            "Value longer than 1 MiB (" + file + ":" + std::to_string(line) + ")");
  }
  return Charge(out->size(), file, line);
}

Status FidoconfigReader::Conditional(std::string_view keyword, std::string_view raw_rest,
                                     bool has_backquote, const std::string& file, int line,
                                     bool* was) {
  *was = true;
  std::string upper = UpperAscii(keyword);
  bool is_if = upper == "IF", is_elseif = upper == "ELSEIF" || upper == "ELIF";
  if (is_if || is_elseif) {
    // The test only matters where the enclosing lines are in effect.
    bool relevant = is_if ? conditions_.Active() : conditions_.OuterActive();
    bool value = false;
    if (relevant && has_backquote) {
      Warn(file, line, "command substitution not run; condition taken as false");
    } else if (relevant) {
      std::string condition;
      Status expanded = Expand(raw_rest, file, line, &condition);
      if (!expanded) return expanded;
      if (!EvaluateCondition(condition, &value)) {
        Warn(file, line, "condition without ==, !=, =~ or !~; taken as false");
      }
    }
    if (is_if) {
      conditions_.If(value);
    } else if (!conditions_.ElseIf(value)) {
      Warn(file, line, std::string(keyword) + " without if; ignored");
    }
    return Status::Ok();
  }
  if (upper == "IFDEF" || upper == "IFNDEF") {
    bool defined = variables_.Defined(std::string(raw_rest));
    conditions_.If(defined == (upper == "IFDEF"));
    return Status::Ok();
  }
  if (upper == "ELSE") {
    if (!conditions_.Else()) Warn(file, line, "else without if; ignored");
    return Status::Ok();
  }
  if (upper == "ENDIF") {
    if (!conditions_.EndIf()) Warn(file, line, "endif without if; ignored");
    return Status::Ok();
  }
  *was = false;
  return Status::Ok();
}

Status FidoconfigReader::Directive(const std::string& raw, const std::string& file, int line) {
  std::string_view keyword, rest;
  SplitKeyword(raw, &keyword, &rest);
  if (keyword.empty()) return Status::Ok();
  bool has_backquote = raw.find('`') != std::string::npos;
  bool conditional = false;
  Status status = Conditional(keyword, rest, has_backquote, file, line, &conditional);
  if (!status || conditional) return status;
  if (!conditions_.Active()) return Status::Ok();
  if (has_backquote) {
    Warn(file, line, "command substitution not run; line skipped");
    return Status::Ok();
  }
  std::string expanded;
  status = Expand(raw, file, line, &expanded);
  if (!status) return status;
  SplitKeyword(expanded, &keyword, &rest);
  if (SameWord(keyword, "set")) {
    if (!variables_.Set(rest)) Warn(file, line, "set without a name; ignored");
  } else if (SameWord(keyword, "include")) {
    return Include(Unquoted(rest), file, line);
  } else if (SameWord(keyword, "CommentChar")) {
    std::string_view value = Unquoted(rest);
    if (value.size() == 1 && kCommentChars.find(value[0]) != std::string_view::npos) {
      comment_ = value[0];
    } else {
      Warn(file, line,
           "CommentChar " + std::string(value) + " ignored (one of " + std::string(kCommentChars) +
               " expected)");
    }
  } else if (!keyword.empty()) {
    out_->push_back({std::string(TrimBlanks(expanded)), file, line});
    held_ += file.size();
  }
  return Status::Ok();
}

// The name is taken as it is (relative to the current directory, as the tosser does); when no
// such file exists, relative to the folder of the including file.
Status FidoconfigReader::Include(std::string_view name, const std::string& file, int line) {
  std::string path(name);
  if (path.empty()) {
    Warn(file, line, "include without a file name; ignored");
    return Status::Ok();
  }
  struct stat st;
  size_t slash = file.rfind('/');
  if (path[0] != '/' && ::stat(path.c_str(), &st) != 0 && slash != std::string::npos) {
    std::string beside = file.substr(0, slash + 1) + path;
    if (::stat(beside.c_str(), &st) == 0) path = beside;
  }
  return Open(path, file + ":" + std::to_string(line), nullptr, FileIdentity());
}

}  // namespace

Status ReadFidoconfigLines(const std::string& path, std::vector<ConfigLine>* out,
                           std::vector<std::string>* warnings,
                           const std::vector<std::string>* main_lines,
                           const FileIdentity& main_identity) {
  out->clear();
  FidoconfigReader reader(out, warnings);
  Status status = reader.Read(path, main_lines, main_identity);
  if (status) reader.CheckClosed(path);
  return status;
}
