// The fidoconfig directives: one reader walks the main file and its includes, keeping the
// state that spans files (variables, if-blocks, comment character) in one place.
#include "app/fidoconfig_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "app/config_conditions.h"
#include "app/config_variables.h"
#include "app/config_words.h"
#include "app/text_lines.h"

namespace {

// Reads a config file recursively and hands on the lines that are in effect. ReadFile strips
// comments and joins continued lines, then passes each logical line to Directive, which settles
// conditionals first, drops lines in inactive blocks, expands variables and carries out set,
// include and CommentChar itself. An include goes back into ReadFile with the same object, so
// variables, open if-blocks and the comment character carry over in both directions. A failed read
// or an include loop ends the whole walk, while malformed directives just add a warning.
constexpr std::string_view kCommentChars = "!#$%;";

class FidoconfigReader {
 public:
  FidoconfigReader(std::vector<ConfigLine>* out, std::vector<std::string>* warnings)
      : out_(out), warnings_(warnings) {}

  // given: the file's lines as read already (the main file), with its identity.
  Status ReadFile(const std::string& path, const std::string& included_at,
                  const std::vector<std::string>* given = nullptr,
                  const FileIdentity& given_identity = FileIdentity());
  void CheckClosed(const std::string& path) {
    if (conditions_.Open()) warnings_->push_back("trawlex: " + path + ": if without endif");
  }

 private:
  std::string StripComment(const std::string& line) const;
  void Warn(const std::string& file, int line, const std::string& text) {
    warnings_->push_back("trawlex: " + file + ":" + std::to_string(line) + ": " + text);
  }
  Status Directive(const std::string& raw, const std::string& file, int line);
  bool Conditional(std::string_view keyword, std::string_view raw_rest, bool has_backquote,
                   const std::string& file, int line);
  Status Include(std::string_view name, const std::string& file, int line);

  // Both vectors belong to the caller and must outlive the reader.
  std::vector<ConfigLine>* out_;
  std::vector<std::string>* warnings_;
  ConfigConditions conditions_;
  ConfigVariables variables_;
  char comment_ = '#';
  std::vector<FileIdentity> reading_;  // the chain of files being read, main file first
};

// A comment is the whole line when the comment character comes first (after blanks), or the
// rest of a line from a comment character with a blank before it and a blank or the end after.
std::string FidoconfigReader::StripComment(const std::string& line) const {
  // With '#', "Path a#b # note" keeps "Path a#b ": the first '#' has no blank before it, the
  // second has one on both sides.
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

Status FidoconfigReader::ReadFile(const std::string& path, const std::string& included_at,
                                  const std::vector<std::string>* given,
                                  const FileIdentity& given_identity) {
  std::vector<std::string> read;
  FileIdentity identity = given_identity;
  Status status;
  if (given == nullptr) {
    status = ReadTextLines(path, &read, &identity);
    if (!status) return status;
  }
  const std::vector<std::string>& lines = given != nullptr ? *given : read;
  // Files are compared by identity rather than name, so another spelling of the same path is
  // caught too. Since the entry is popped after reading, a file may still be included twice in a
  // row.
  if (std::find(reading_.begin(), reading_.end(), identity) != reading_.end()) {
    return Status::RunError(kIncludeLoopCode,
                            "Include of file " + path + " within itself (" + included_at + ")");
  }
  reading_.push_back(identity);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Taken before the joining below moves i, so that warnings name the line where the directive
    // starts.
    int first = static_cast<int>(i) + 1;
    std::string logical;
    for (;;) {
      // Trailing blanks go, but the one before a final backslash marks a continued line.
      std::string right = StripComment(lines[i]);
      while (!right.empty() && IsBlank(right.back())) right.pop_back();
      bool continued =
          right.size() >= 2 && right.back() == '\\' && IsBlank(right[right.size() - 2]);
      if (!continued || i + 1 == lines.size()) {
        // On the last line there is nothing to join, so the marker is just dropped.
        if (continued) right.pop_back();
        logical += right;
        break;
      }
      right.pop_back();
      logical += right;
      ++i;
    }
    status = Directive(logical, path, first);
    if (!status) return status;
  }
  reading_.pop_back();
  return Status::Ok();
}

// Returns true when the keyword was a conditional, even a misplaced one, so that Directive does
// not treat it as an ordinary line.
bool FidoconfigReader::Conditional(std::string_view keyword, std::string_view raw_rest,
                                   bool has_backquote, const std::string& file, int line) {
  std::string upper = UpperAscii(keyword);
  bool is_if = upper == "IF", is_elseif = upper == "ELSEIF" || upper == "ELIF";
  if (is_if || is_elseif) {
    // The test only matters where the enclosing lines are in effect.
    bool relevant = is_if ? conditions_.Active() : conditions_.OuterActive();
    bool value = false;
    if (relevant && has_backquote) {
      Warn(file, line, "command substitution not run; condition taken as false");
    } else if (relevant && !EvaluateCondition(variables_.Expand(raw_rest), &value)) {
      Warn(file, line, "condition without ==, !=, =~ or !~; taken as false");
    }
    if (is_if) {
      conditions_.If(value);
    } else if (!conditions_.ElseIf(value)) {
      Warn(file, line, std::string(keyword) + " without if; ignored");
    }
    return true;
  }
  if (upper == "IFDEF" || upper == "IFNDEF") {
    bool defined = variables_.Defined(std::string(raw_rest));
    // For ifndef the right side is false, so an undefined name gives false == false and the block
    // is taken.
    conditions_.If(defined == (upper == "IFDEF"));
    return true;
  }
  if (upper == "ELSE") {
    if (!conditions_.Else()) Warn(file, line, "else without if; ignored");
    return true;
  }
  if (upper == "ENDIF") {
    if (!conditions_.EndIf()) Warn(file, line, "endif without if; ignored");
    return true;
  }
  return false;
}

Status FidoconfigReader::Directive(const std::string& raw, const std::string& file, int line) {
  std::string_view keyword, rest;
  SplitKeyword(raw, &keyword, &rest);
  if (keyword.empty()) return Status::Ok();
  bool has_backquote = raw.find('`') != std::string::npos;
  // Must come before the Active check: if and endif inside a skipped block have to be counted, or
  // the wrong endif would close it. The rest is passed unexpanded, as ifdef needs the bare name.
  if (Conditional(keyword, rest, has_backquote, file, line)) return Status::Ok();
  if (!conditions_.Active()) return Status::Ok();
  if (has_backquote) {
    Warn(file, line, "command substitution not run; line skipped");
    return Status::Ok();
  }
  std::string expanded = variables_.Expand(raw);
  // Split again because the views still point into raw, and a variable may have changed the
  // keyword itself. If expansion leaves no keyword, the line is dropped.
  SplitKeyword(expanded, &keyword, &rest);
  if (SameWord(keyword, "set")) {
    if (!variables_.Set(rest)) Warn(file, line, "set without a name; ignored");
  } else if (SameWord(keyword, "include")) {
    return Include(Unquoted(rest), file, line);
  } else if (SameWord(keyword, "CommentChar")) {
    std::string_view value = Unquoted(rest);
    if (value.size() == 1 && kCommentChars.find(value[0]) != std::string_view::npos) {
      // Takes effect from the next physical line read, and stays in force after an include
      // returns.
      comment_ = value[0];
    } else {
      Warn(file, line,
           "CommentChar " + std::string(value) + " ignored (one of " + std::string(kCommentChars) +
               " expected)");
    }
  } else if (!keyword.empty()) {
    out_->push_back({std::string(TrimBlanks(expanded)), file, line});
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
  // For "areas.inc" included from "/etc/ftn/config", the second try is "/etc/ftn/areas.inc". If
  // that is missing as well, path stays as written, so the failure names what the config says.
  if (path[0] != '/' && ::stat(path.c_str(), &st) != 0 && slash != std::string::npos) {
    std::string beside = file.substr(0, slash + 1) + path;
    if (::stat(beside.c_str(), &st) == 0) path = beside;
  }
  return ReadFile(path, file + ":" + std::to_string(line));
}

}  // namespace

Status ReadFidoconfigLines(const std::string& path, std::vector<ConfigLine>* out,
                           std::vector<std::string>* warnings,
                           const std::vector<std::string>* main_lines,
                           const FileIdentity& main_identity) {
  out->clear();
  FidoconfigReader reader(out, warnings);
  Status status = reader.ReadFile(path, std::string(), main_lines, main_identity);
  // After a failure the walk stopped early, and an open if would say nothing about the config.
  if (status) reader.CheckClosed(path);
  return status;
}
