// The same messages in three formats.
#include "support/format_fixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "support/jam_builder.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"

namespace {

// "Привет" and more in code page 866, and in UTF-8.
const char kCp866Hello[] = "\x8f\xe0\xa8\xa2\xa5\xe2 \xa2\xe1\xa5\xac";  // Привет всем
const char kCp866Net[] = "\x91\xa5\xe2\xec";                             // Сеть
const char kUtf8Hello[] = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // Привет
const char kUtf8Net[] = "\xd1\x81\xd0\xb5\xd1\x82\xd1\x8c";                    // сеть

// Over 67,000 bytes of text: 1100 lines of 60 letters, every seventh with a quote mark in front,
// then a tear line and an origin line.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 1100; ++i) {
    std::string line(60, static_cast<char>('a' + i % 26));
    if (i == 1023) line.replace(57, 3, "nee");
    if (i == 1024) line.replace(0, 3, "dle");
    if (i % 7 == 0) line = "> " + line;
    text += line + "\r";
  }
  return text + "--- long\r * Origin: Long texts (2:5020/9)\r";
}

// The order matters: WriteSameMsgDir numbers its files by position in this list, and the message
// marked gone keeps the third place in it.
std::vector<SameMessage> MakeMessages() {
  std::vector<SameMessage> all;
  SameMessage m;
  m.from = std::string("\x88\xa2\xa0\xad ") + "Petrov";  // Иван Petrov
  m.to = "All";
  m.subject = kCp866Net;
  m.orig = {2, 5020, 1042, 0};
  // The seconds in this list are all even, because DOS times, used for the Squish and *.MSG
  // copies, count in steps of two seconds. An odd value could not come out the same in all three
  // formats.
  m.year = 2025, m.month = 3, m.day = 14, m.hour = 9, m.minute = 26, m.second = 52;
  m.stored_attr = 0x0100;  // local
  m.jam_attr = 0x00000001;
  m.kludges = {"MSGID: 2:5020/1042 1a2b3c4d", "REPLY: 2:5020/1 00ff00ff", "PID: GED 1.1",
               "CHRS: CP866 2", "TZUTC: 0300"};
  m.body = std::string(kCp866Hello) + "!\r\r> What about the modem?\r>> an older quote\r" +
           "It works " + kCp866Net + " again.\r\r--- GoldED+ 1.1.5\r" + " * Origin: " + kCp866Net +
           " (2:5020/1042)\r";
  m.seen_by = {"5020/1 1042 2000", "5030/1"};
  m.path = {"5020/1042 1"};
  all.push_back(m);

  // A fresh value clears what the message before had set, so a field not named below has its
  // default and not a leftover.
  m = SameMessage{};
  m.from = "Sergey";
  m.to = kUtf8Hello;
  m.subject = std::string("Re: ") + kUtf8Net;
  m.orig = {2, 5020, 1, 3};
  m.year = 2024, m.month = 12, m.day = 31, m.hour = 23, m.minute = 59, m.second = 58;
  m.kludges = {"MSGID: 2:5020/1.3 deadbeef", "CHRS: UTF-8 4"};
  m.body = std::string("SE> ") + kUtf8Net + " is down\r" + kUtf8Hello + ", " + kUtf8Net +
           " works for me\r * Origin: UTF-8 point (2:5020/1.3)\r";
  m.seen_by = {"5020/1"};
  m.path = {"5020/1"};
  all.push_back(m);

  m = SameMessage{};
  m.from = "Gone";
  m.to = "All";
  m.subject = "deleted";
  m.body = "not to be found\r";
  m.gone = true;
  all.push_back(m);

  m = SameMessage{};
  m.from = "Netmail Writer";
  m.to = "Sysop";
  m.subject = "routing question";
  m.orig = {2, 5020, 1042, 7};
  m.dest = {1, 261, 38, 2};
  m.year = 2023, m.month = 2, m.day = 28, m.hour = 12;
  m.stored_attr = 0x0001 | 0x0100 | 0x0080;  // private, local, kill when sent
  // The same three flags as in stored_attr, in that order, at the bit positions JAM gives them.
  m.jam_attr = 0x00000004 | 0x00000001 | 0x00000020;
  m.kludges = {"INTL 1:261/38 2:5020/1042", "FMPT 7", "TOPT 2", "MSGID: 2:5020/1042.7 11223344",
               "FLAGS DIR"};
  m.body = "Hello,\r\rhow does mail get to zone 1?\r\rRegards\r";
  all.push_back(m);

  m = SameMessage{};
  m.from = "Long Writer";
  m.to = "All";
  m.subject = "a long text";
  m.orig = {2, 5020, 9, 0};
  m.year = 2022, m.month = 6, m.day = 1, m.hour = 6, m.minute = 30;
  m.kludges = {"MSGID: 2:5020/9 00000001", "CHRS: IBMPC 2"};
  m.body = LongText();
  m.seen_by = {"5020/9"};
  m.path = {"5020/9"};
  all.push_back(m);

  m = SameMessage{};
  m.from = "Jos\xe9";
  m.to = "All";
  m.subject = "Caf\xe9";
  m.orig = {2, 5020, 77, 0};
  m.year = 2021, m.month = 7, m.day = 4, m.hour = 18, m.minute = 5, m.second = 6;
  m.kludges = {"MSGID: 2:5020/77 0000cafe", "CHRS: LATIN-1 2"};
  m.body = "Un caf\xe9 ol\xe9\r\n" + std::string(300, 'x') + "\r\n  leading blanks\t \r\n" +
           "SEEN-BY: 1/1 (quoted in the text, it stays)\r\nend\r\n" +
           " * Origin: Caf\xe9 (2:5020/77)\r\n";
  m.seen_by = {"5020/77"};
  all.push_back(m);

  m = SameMessage{};
  m.from = "Kludges Only";
  m.to = "All";
  // The empty subject yields no subject subfield in JamSubfields. The date is left at its default,
  // midnight of 1 January 2025.
  m.subject = "";
  m.orig = {2, 5020, 5, 0};
  m.kludges = {"MSGID: 2:5020/5 abcdef01", "PID: tosser"};
  m.body = "";
  all.push_back(m);
  return all;
}

// Days from 1 January 1970 to a date of the Gregorian calendar. Years are counted from March, so
// that a leap day is the last day of its year. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy
// 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Division truncates towards zero, so 399 is taken off a negative year first to round down; yoe
  // then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Searching backwards from position 0 can match only at the start, so this is a plain "starts
// with" test.
bool IsKind(const std::string& k, const char* prefix) {
  return k.rfind(prefix, 0) == 0;
}

// The subfields a JAM tosser writes, in its order.
std::vector<std::pair<uint16_t, std::string>> JamSubfields(const SameMessage& m) {
  std::vector<std::pair<uint16_t, std::string>> s;
  auto address = [](const std::array<uint16_t, 4>& a) {
    std::string t = std::to_string(a[0]) + ":" + std::to_string(a[1]) + "/" + std::to_string(a[2]);
    // Point 0 is left out: {2, 5020, 1, 3} gives 2:5020/1.3, but {2, 5020, 1042, 0} gives
    // 2:5020/1042.
    if (a[3] != 0) t += "." + std::to_string(a[3]);
    return t;
  };
  // An address of four zeros counts as not given and gets no subfield, as with dest in all but the
  // netmail message.
  auto set = [](const std::array<uint16_t, 4>& a) { return a[0] || a[1] || a[2] || a[3]; };
  if (set(m.orig)) s.emplace_back(0, address(m.orig));
  if (set(m.dest)) s.emplace_back(1, address(m.dest));
  if (!m.from.empty()) s.emplace_back(2, m.from);
  if (!m.to.empty()) s.emplace_back(3, m.to);
  if (!m.subject.empty()) s.emplace_back(6, m.subject);
  // MSGID, REPLY and PID have subfield kinds of their own and lose their prefix: "PID: GED 1.1" is
  // stored as kind 7 with "GED 1.1". Other kludges, such as "CHRS: CP866 2", go whole into kind
  // 2000.
  for (const std::string& k : m.kludges) {
    if (IsKind(k, "MSGID: ")) {
      s.emplace_back(4, k.substr(7));
    } else if (IsKind(k, "REPLY: ")) {
      s.emplace_back(5, k.substr(7));
    } else if (IsKind(k, "PID: ")) {
      s.emplace_back(7, k.substr(5));
    } else {
      s.emplace_back(2000, k);
    }
  }
  for (const std::string& line : m.seen_by) s.emplace_back(2001, line);
  for (const std::string& line : m.path) s.emplace_back(2002, line);
  return s;
}

// Value of the first kludge with the prefix, without the prefix; empty when there is none, which
// WriteSameJam takes as "no CRC".
std::string Kludge(const std::vector<std::string>& kludges, const char* prefix) {
  for (const std::string& k : kludges)
    if (IsKind(k, prefix)) return k.substr(std::string(prefix).size());
  return std::string();
}

// The end of the stored text: SEEN-BY lines, then PATH lines.
std::string StoredTail(const SameMessage& m) {
  std::string tail;
  // SEEN-BY lines are plain text while PATH lines start with 0x01. The tail is put straight after
  // the body, so a body that is not empty must end its last line itself.
  for (const std::string& s : m.seen_by) tail += "SEEN-BY: " + s + "\r";
  for (const std::string& p : m.path) tail += "\x01PATH: " + p + "\r";
  return tail;
}

uint16_t DateWord(const SameMessage& m) {
  return DosDate(m.year, m.month, m.day);
}
uint16_t TimeWord(const SameMessage& m) {
  return DosTime(m.hour, m.minute, m.second);
}

}  // namespace

const std::vector<SameMessage>& SameMessages() {
  // Built once, on the first call; the writers and the tests share this one list, and references
  // into it stay valid.
  static const std::vector<SameMessage> all = MakeMessages();
  return all;
}

uint32_t SameMessageSeconds(const SameMessage& m) {
  // The date is taken as it stands, with no time zone: the TZUTC kludge of the first message
  // changes nothing, and its 2025-03-14 09:26:52 gives 20161 * 86400 + 34012 = 1741944412.
  return static_cast<uint32_t>(DaysFromCivil(m.year, m.month, m.day) * 86400 + m.hour * 3600 +
                               m.minute * 60 + m.second);
}

std::string WriteSameJam(const std::string& path) {
  JamBuilder b;
  for (const SameMessage& m : SameMessages()) {
    FixtureMessage f;
    // The builder's own subfields are switched off, so that the list from JamSubfields alone
    // decides which are written and in what order.
    f.standard_subfields = false;
    f.to = m.to;  // for the index's ToCRC
    f.text = m.body;
    f.extra_subfields = JamSubfields(m);
    const std::string msgid = Kludge(m.kludges, "MSGID: "), reply = Kludge(m.kludges, "REPLY: ");
    // The builder would work out these CRCs from f.msgid and f.reply, which are empty here, so the
    // values are put in as overrides. FFFFFFFF means there is no such id.
    f.Set(HeaderField::kMSGIDcrc, msgid.empty() ? 0xFFFFFFFFu : JamCrc(msgid));
    f.Set(HeaderField::kREPLYcrc, reply.empty() ? 0xFFFFFFFFu : JamCrc(reply));
    f.Set(HeaderField::kDateWritten, SameMessageSeconds(m));
    f.Set(HeaderField::kDateProcessed, 0);
    f.Set(HeaderField::kPasswordCRC, 0xFFFFFFFFu);
    // A gone message still gets its header and index record; the deleted bit alone marks it.
    f.Set(HeaderField::kAttribute, m.gone ? kJamDeletedBit : m.jam_attr);
    b.Add(f);
  }
  return b.Write(path);
}

std::string WriteSameSquish(const std::string& path, bool lower_case_ext) {
  SquishBuilder b;
  b.AddFreeFrame(64);  // a message deleted long ago
  for (const SameMessage& m : SameMessages()) {
    SquishFixtureMessage s;
    s.attr = m.stored_attr;
    s.from = m.from;
    s.to = m.to;
    s.subject = m.subject;
    s.orig = m.orig;
    s.dest = m.dest;
    s.written_date = DateWord(m);
    s.written_time = TimeWord(m);
    s.ftsc_date = "01 Jan 99  00:00:00";  // the binary date counts
    // Kludges follow one another with only 0x01 in front of each, unlike in the *.MSG text, where
    // each is also ended by a CR.
    for (const std::string& k : m.kludges) s.control += "\x01" + k;
    s.text = m.body + StoredTail(m);
    if (m.gone) s.frame.id = 0x12345678u;
    b.Add(s);
  }
  return b.Write(path, lower_case_ext);
}

std::string WriteSameMsgDir(const std::string& path) {
  // An existing directory also ends the test here, so files left by an earlier run cannot mix with
  // the new ones.
  if (::mkdir(path.c_str(), 0777) != 0) std::abort();
  int number = 0;
  for (const SameMessage& m : SameMessages()) {
    // Counted before the skip, so the gone message leaves a gap in the numbers: 1.msg, 2.MSG,
    // 4.MSG, 5.msg and so on, with the case of the extension alternating.
    ++number;
    if (m.gone) continue;
    MsgFixtureMessage f;
    f.from = m.from;
    f.to = m.to;
    f.subject = m.subject;
    f.date = "01 Jan 99  00:00:00";  // the binary date counts
    f.orig_net = m.orig[1];
    f.orig_node = m.orig[2];
    f.dest_net = m.dest[1];
    f.dest_node = m.dest[2];
    f.words = {DateWord(m), TimeWord(m), 0, 0};
    f.attr = m.stored_attr;
    for (const std::string& k : m.kludges) f.text += "\x01" + k + "\r";
    f.text += m.body + StoredTail(m);
    WriteStoredMessage(path, std::to_string(number) + (number % 2 == 0 ? ".MSG" : ".msg"), f);
  }
  return path;
}
