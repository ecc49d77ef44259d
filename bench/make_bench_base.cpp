// make_bench_base: writes a large, realistic JAM echomail base for the benchmark, and the same
// texts as a plain file of LF-ended lines, so that a scan can be compared with grep. With
// --format squish or msg the same messages go into a Squish area or a *.MSG folder instead,
// as a tosser of that format stores them (kludges in the control information or the text,
// SEEN-BY and PATH lines at the end of the text); the deleted messages of the JAM base are
// not in them (a Squish index lists live messages only; a *.MSG folder has no file for them).
//
// Deterministic for a seed: every message is drawn from its own generator seeded by the seed
// and its index, so a base of N messages is the first N messages of any larger base made
// with the same seed (only the base header differs). No network, no clock.
//
// The share of messages that the benchmark searches select is fixed here:
//   "unsubscribe" (in varied case) in one body or quote line of 1 message in 300;
//   "crosspost" (in varied case) in one body or quote line of 1 message in 100;
//   "teletype" in no message (the search that finds nothing);
//   sender "Ivan <surname>" in 1 message in 100, no other name holds "ivan";
//   "linux" (varied case) in the subject of 1 message in 20;
//   "modem" (varied case) in the subject of 1 message in 10;
//   1 index slot in 200 deleted: half with HdrOffset FFFFFFFF (no header), half with
//   Attribute bit 31 set (header and text kept).
// The exact counts over the live messages are printed at the end (key value lines).

#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <ctime>

#include "support/jam_writer.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Random numbers: xoshiro256** seeded through splitmix64; our own, so that every platform and
// library gives the same base for a seed.

uint64_t SplitMix(uint64_t& x) {
  // x is advanced as well as hashed, so repeated calls on one variable give a sequence. Rng fills
  // its four state words that way.
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Each draw changes the state, so the order and number of draws are part of the output. A draw
// added, removed or moved changes every later draw from the same generator. main makes a new Rng
// for each message, which keeps such a change from spreading to the next one.
class Rng {
 public:
  explicit Rng(uint64_t seed) {
    // The state must not be all zero, or Next would return 0 forever. SplitMix maps different
    // inputs to different outputs and x differs in each of the four steps, so at most one word can
    // be 0.
    for (uint64_t& w : s_) w = SplitMix(seed);
  }
  uint64_t Next() {
    // The result comes from the old s_[1], so it has to be taken before the state is mixed below.
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // 0 <= result < n (multiply-shift; the tiny bias does not matter here).
  uint32_t Below(uint32_t n) { return uint32_t(((Next() >> 32) * n) >> 32); }
  // Both ends are included: Range(72, 79) is 72 + Below(8). hi must not be less than lo.
  int Range(int lo, int hi) { return lo + int(Below(uint32_t(hi - lo + 1))); }
  // One draw is used whatever the answer is. Percent does the same.
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  bool Percent(uint32_t p) { return Below(100) < p; }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    // v must not be empty, since Below(0) gives 0 and there would be no element 0. The result
    // refers into v, and Message keeps pointers obtained this way.
    return v[Below(uint32_t(v.size()))];
  }

 private:
  // k must be 1 to 63; a shift by 64 would be undefined.
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<uint64_t, 4> s_;
};

// ---------------------------------------------------------------------------------------------
// Code page 866 text. The Cyrillic words are written in UTF-8 below and turned into code
// page 866 bytes once at start.

std::string Utf8ToCp866(const char* utf8) {
  // Input must be valid UTF-8 made of ASCII and two-byte characters, because everything from 0x80
  // up is read as a pair.
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    if (*p < 0x80) {
      out += char(*p++);
      continue;
    }
    // Example: the capital letter U+041F is the bytes D0 9F, so 0x10 << 6 | 0x1F = 0x41F, which
    // becomes 0x80 + 0x0F = 0x8F.
    const unsigned cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);  // Cyrillic is two bytes
    p += 2;
    // Stays '?' for a two-byte character that none of the ranges below covers.
    unsigned char b = '?';
    // Code page 866 splits the lower-case letters: the capitals and the first 16 small letters
    // fill 80 to AF, the other 16 small letters start at E0. One offset for the whole alphabet
    // would therefore be wrong.
    if (cp >= 0x410 && cp <= 0x43F) b = static_cast<unsigned char>(0x80 + (cp - 0x410));
    if (cp >= 0x440 && cp <= 0x44F) b = static_cast<unsigned char>(0xE0 + (cp - 0x440));
    // The letter yo lies outside the alphabet's run in Unicode and in the code page, so its two
    // forms are mapped one by one.
    if (cp == 0x401) b = 0xF0;
    if (cp == 0x451) b = 0xF1;
    out += char(b);
  }
  return out;
}

// Takes one code page 866 byte, not UTF-8. The small letters need two offsets because they lie in
// two runs: A0 becomes 80 (minus 0x20) and E0 becomes 90 (minus 0x50). Bytes that are not small
// letters come back unchanged.
unsigned char CapitalCp866(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);
  if (c == 0xF1) return 0xF0;
  return c;
}

// ASCII-only case-blind substring test (the names and subjects we count are Latin).
bool ContainsNoCase(const std::string& text, const char* word) {
  // Only the text is folded to lower case, so word must be given in lower case or it can never
  // match. Writing the bound as i + m <= size avoids the unsigned wrap that size - m would have
  // with a text shorter than the word.
  const size_t m = std::strlen(word);
  for (size_t i = 0; i + m <= text.size(); ++i) {
    size_t k = 0;
    while (k < m) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
      if (c != static_cast<unsigned char>(word[k])) break;
      ++k;
    }
    if (k == m) return true;
  }
  return false;
}

// Words are parted by spaces only, and runs of spaces give no empty words, so callers may take the
// first byte of any result.
std::vector<std::string> Split(const char* words, bool cyrillic) {
  std::vector<std::string> out;
  // Converting before splitting is enough, because no Cyrillic letter becomes a space byte.
  const std::string all = cyrillic ? Utf8ToCp866(words) : std::string(words);
  size_t i = 0;
  while (i < all.size()) {
    while (i < all.size() && all[i] == ' ') ++i;
    size_t j = i;
    while (j < all.size() && all[j] != ' ') ++j;
    // j equals i only when nothing but spaces was left.
    if (j > i) out.push_back(all.substr(i, j - i));
    i = j;
  }
  return out;
}

std::vector<std::string> Lines(std::initializer_list<const char*> items) {
  std::vector<std::string> out;
  for (const char* s : items) out.push_back(Utf8ToCp866(s));
  return out;
}

// Words contain no "subscribe": body lines are searched joined without separators, and a
// line ending in "un" followed by one starting with "subscribe" would form an extra match.
const char kLatinWords[] =
    "the and of to in is that it for you was with on as have be at not this but by from they we "
    "say her she or an will my one all would there their what so up out if about who get which "
    "go me when make can like time no just him know take people into year your good some could "
    "them see other than then now look only come its over think also back after use two how our "
    "work first well way even new want because any these give day most us please thanks really "
    "never always maybe still again problem question answer system version program config file "
    "node point sysop echo area tosser mailer fidonet netmail binkley squish base message reader "
    "editor archive arj zip lha dos windows os2 linux modem zmodem hydra emsi session baud crash "
    "hold poll request nodelist pointlist segment region zone net hub uplink downlink echolist "
    "moderator rules offtopic flame quote kludge origin tear script batch utility release beta "
    "patch bug fix disk drive memory cpu pentium driver port irq buffer packet bundle outbound "
    "inbound route routing phone line night morning weekend money price sale cheap fast slow "
    "old latest works broken strange error manual readme setup install upgrade network server "
    "client software hardware keyboard monitor printer mouse sound card board cable connect "
    "speed transfer download upload password access level user guest caller door game chat";

// Letters outside the ranges that Utf8ToCp866 knows would turn into '?'. Like the other lists,
// this one is drawn from by index, so adding or moving a word changes the texts made for a given
// seed.
const char kCyrillicWords[] =
    "и в не на я что тот быть с а весь это как она по но они к у ты из мы за вы так же от "
    "сказать этот который мочь человек о один еще бы такой только себя свой какой когда уже "
    "для вот кто да говорить год знать мой до или если время рука нет самый ни стать большой "
    "даже другой наш ну под где дело есть сам раз чтобы два там чем жизнь первый день тут "
    "потом очень хотеть ли при надо без видеть идти теперь тоже друг дом сейчас можно после "
    "слово здесь думать место через тогда ведь хороший каждый новый жить должен смотреть "
    "почему потому просто понять иметь делать вдруг взять никто сделать нужный понимать "
    "работа три ваш уж конец несколько час город последний пока хорошо давать более хотя "
    "всегда второй куда пойти сразу совсем остаться дать работать любить старый почти начало "
    "твой вопрос много снова ответить между подумать опять деньги значит лишь минута правда "
    "главный ждать никогда однажды нода поинт сисоп эха тоссер мейлер фидо сетка модем "
    "мессага конференция модератор флейм оффтопик правила база файл архив линк аплинк "
    "нодлист сегмент регион хаб босс пакет почта письмо ответ программа версия глюк "
    "настройка компьютер винда драйвер порт звонок сессия скорость ёлка всё пришёл";

// MakePerson builds initials from the first byte of the first name and of the surname, so both
// lists have to stay in Latin letters.
const char kFirstNames[] =
    "Alexander Sergey Dmitry Andrey Alexey Vladimir Mikhail Nikolay Oleg Pavel Yuri Igor Victor "
    "Konstantin Evgeny Maxim Roman Anton Boris Gennady Leonid Stanislav Vadim Valery Vitaly "
    "Denis Artem Kirill Ilya Grigory Fedor Timur Ruslan Arkady Eduard Vyacheslav Anatoly Lev "
    "John Michael Peter Thomas Frank Hans Jan Mark Paul Robert David Richard Kees Bjorn Olaf "
    "Pieter Jukka Marco Tobias Henk";

const char kSurnames[] =
    "Petrov Sidorov Smirnov Kuznetsov Popov Sokolov Lebedev Kozlov Novikov Morozov Volkov "
    "Solovyov Vasilyev Zaitsev Pavlov Semenov Golubev Vinogradov Bogdanov Vorobyov Fedorov "
    "Mikhailov Belyaev Tarasov Belov Komarov Orlov Kiselev Makarov Andreev Kovalev Ilyin Gusev "
    "Titov Kuzmin Kudryavtsev Baranov Kulikov Alekseev Stepanov Yakovlev Sorokin Sergeev "
    "Romanov Zakharov Borisov Korolev Gerasimov Ponomarev Grigoriev Lazarev Medvedev Ershov "
    "Nikitin Sobolev Ryabov Polyakov Tsvetkov Danilov Zhukov Frolov Zhuravlev Nikolaev Krylov "
    "Maximov Sidorenko Shevchenko Bondarenko Kravchenko Tkachenko Smith Johnson Miller Brown "
    "Wilson Jansen Mueller Schmidt Virtanen Andersson Rossi Dubois";

// Editors: the PID kludge text and the tear line they write.
struct Editor {
  // Goes into the PID kludge or subfield, while tear goes into the message text itself.
  const char* pid;
  const char* tear;
};
// Person::editor is an index into this table. The number of entries is taken with sizeof where
// people are made, so a new entry is picked up at once but also shifts the draws for existing
// seeds.
const Editor kEditors[] = {
    {"GoldED+/W32-MSVC 1.1.5-b20070503", "--- GoldED+/W32-MSVC 1.1.5-b20070503"},
    {"GoldED+/LNX 1.1.5-b20060110", "--- GoldED+/LNX 1.1.5-b20060110"},
    {"GED/386 3.00.Beta5+", "--- GoldED/386 3.00.Beta5+"},
    {"timEd/386 1.10.y2k+", "--- timEd/386 1.10.y2k+"},
    {"SqED32 1.15", "--- SqED32 1.15"},
    {"hpt/lnx 1.4.0-cur", "--- hpt/lnx 1.4.0-cur"},
    {"FastEcho 1.46", "---"},
};

// The order matters: MakePerson gives entries 0 to 2 to people who write mostly Russian and
// entries 3 to 5 to the others.
const char* const kTimeZones[] = {"0300", "0400", "0200", "0100", "0000", "-0500"};

// One member of the fixed population. Address, station, editor and time zone stay the same in all
// messages this person sends.
struct Person {
  // The initials go before the '>' of quoted lines when this person is the one addressed.
  std::string name, first, initials, address;
  std::string station;  // text of the origin line before the address
  int editor = 0;
  int zone_index = 0;
  bool cyrillic = false;  // writes mostly Russian
};

// Everything messages are drawn from, built once. Message::from and Message::to point into people
// and ivans, so these vectors must not change or go away while messages are being made.
struct Vocabulary {
  std::vector<std::string> latin, cyrillic;
  std::vector<std::string> subjects_latin, subjects_cyrillic, modem_subjects, linux_subjects;
  // A '*' in these patterns is where Personal puts a first name.
  std::vector<std::string> greetings_latin, greetings_cyrillic, signoffs_latin, signoffs_cyrillic;
  std::vector<Person> people, ivans;
};

std::string Address(Rng& r) {
  // The second draw can give zone 2 again, so about 92 of 100 addresses are in zone 2 (90 plus a
  // fifth of the other 10).
  const int zone = r.Percent(90) ? 2 : r.Range(1, 5);
  const int net = r.Percent(70) ? r.Range(5000, 5099) : r.Range(400, 499);
  // Only one draw stands in this expression. C++ does not fix the order in which the operands of +
  // are evaluated, so two draws here could swap between compilers and give another base for the
  // same seed.
  std::string a =
      std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(r.Range(1, 999));
  // Without a point the address ends after the node, and AddressWords then reads the point as 0.
  if (r.Percent(40)) a += "." + std::to_string(r.Range(1, 99));
  return a;
}

// first is passed in rather than drawn here, so that MakeVocabulary can make people who are all
// called Ivan.
Person MakePerson(Rng& r, const std::string& first, const std::vector<std::string>& surnames,
                  const std::vector<std::string>& stations) {
  Person p;
  const std::string& surname = r.Pick(surnames);
  p.first = first;
  p.name = first + " " + surname;
  p.initials = std::string(1, first[0]) + surname[0];
  p.address = Address(r);
  p.station = r.Pick(stations);
  p.editor = int(r.Below(uint32_t(sizeof kEditors / sizeof kEditors[0])));
  p.cyrillic = r.Percent(60);
  // Keeps to the halves of kTimeZones: 0 to 2 for Russian writers, 3 to 5 for the rest.
  p.zone_index = p.cyrillic ? int(r.Below(3)) : int(3 + r.Below(3));
  return p;
}

// Depends on the seed alone, not on the number of messages; otherwise a smaller base would not be
// the start of a larger one.
Vocabulary MakeVocabulary(uint64_t seed) {
  Vocabulary v;
  v.latin = Split(kLatinWords, false);
  v.cyrillic = Split(kCyrillicWords, true);
  v.subjects_latin = Lines({"Nodelist update",    "Echo rules",        "Problems with the tosser",
                            "Binkley and EMSI",   "New point",         "Weekly statistics",
                            "Question about JAM", "Squish vs JAM",     "Mailer setup",
                            "Area list",          "Help needed",       "Freq problem",
                            "Packet routing",     "Moderator notice",  "Happy new year",
                            "Offtopic",           "Hardware for sale", "Old BBS software",
                            "Best editor",        "Crash mail",        "Time zones",
                            "Hub down",           "Uplink changes",    "Tosser config"});
  v.subjects_cyrillic =
      Lines({"Правила эхи", "Вопрос по тоссеру", "Настройка мейлера", "Новый поинт", "Помогите",
             "Статистика", "Продам компьютер", "Оффтопик", "С новым годом", "Глюк в редакторе",
             "Почта не ходит", "Смена аплинка", "Нодлист", "Куда пропал хаб", "Пакеты не доходят"});
  // Each of these must hold "modem" in some case and none may hold "linux"; the reverse goes for
  // linux_subjects. The two general subject lists hold neither word. main counts by looking at the
  // finished subject, so a stray word in a list would change the share of hits.
  v.modem_subjects = Lines({"US Robotics Courier modem", "modem init string",
                            "Zyxel modem firmware", "Modem drops carrier", "modem vs ISDN",
                            "Новый modem", "Какой modem купить", "MODEM speed"});
  v.linux_subjects = Lines({"Linux tosser", "GoldED under Linux", "linux kernel update",
                            "Fido on LINUX", "Linux и фидо", "binkd for linux"});
  // Patterns without '*' greet All even when the message is addressed to one person.
  v.greetings_latin = Lines({"Hello All!", "Hi All!", "Hello, *!", "Greetings, *!", "Hi, *!"});
  v.greetings_cyrillic = Lines({"Привет, All!", "Здравствуй, *!", "Доброе время суток, All!",
                                "Приветствую, *!", "Хай, All!"});
  v.signoffs_latin = Lines({"Bye, *.", "Regards, *.", "Cheers, *", "See you, *."});
  v.signoffs_cyrillic = Lines({"С уважением, *.", "Пока, *.", "Всего доброго, *.", "Удачи, *."});
  const std::vector<std::string> stations = Lines(
      {"Black Cat BBS", "Northern Lights", "The Lost Point", "Midnight Express", "Dark Side",
       "Silicon Valley Station", "Моя станция", "Тихий омут", "Северный ветер", "Ночной дозор",
       "Старый модем", "Point of no return", "Home sweet home", "Кот в мешке"});
  const std::vector<std::string> firsts = Split(kFirstNames, false);
  const std::vector<std::string> surnames = Split(kSurnames, false);

  // People come from a generator of their own, so the number of draws made here does not move the
  // messages' generators.
  Rng r(seed ^ 0x5EED0F0EC40ull);
  // Loops on the size rather than a counter, because a rejected person is simply drawn again and
  // the pool still ends with exactly 3000.
  while (v.people.size() < 3000) {
    Person p = MakePerson(r, r.Pick(firsts), surnames, stations);
    if (!ContainsNoCase(p.name, "ivan")) v.people.push_back(p);  // "Ivan" is kept rare
  }
  // The first name alone makes these senders match "ivan", whatever the surname.
  for (int i = 0; i < 30; ++i) v.ivans.push_back(MakePerson(r, "Ivan", surnames, stations));
  return v;
}

// ---------------------------------------------------------------------------------------------
// Message text.

// Length of a text line: most lines as an editor wraps them (72 to 79), some longer, up to
// 250 (quoted and unwrapped paragraphs), so that the scan cuts them.
size_t LineTarget(Rng& r) {
  // 70 of 100 lines aim at 72 to 79 bytes, 20 at 80 to 160, and 10 at 161 to 234. This is a
  // target; AppendTextLine may go a little past it.
  const uint32_t k = r.Below(100);
  if (k < 70) return size_t(r.Range(72, 79));
  if (k < 90) return size_t(r.Range(80, 160));
  return size_t(r.Range(161, 234));
}

const std::string& PickWord(Rng& r, const Vocabulary& v, bool cyrillic) {
  // Even a Russian text has about 15 Latin words in 100. For a Latin text the test stops before
  // its draw, so one draw is used instead of two.
  if (cyrillic && r.Below(100) < 85) return r.Pick(v.cyrillic);
  return r.Pick(v.latin);
}

// Appends one line of words (with prefix) ending in CR; the line is 72 to 250 bytes long.
// inject, when given, is placed as one of the first words.
void AppendTextLine(Rng& r, const Vocabulary& v, bool cyrillic, const std::string& prefix,
                    const std::string* inject, std::string& text) {
  // text already holds the earlier lines, so the length of this line is counted from here, prefix
  // included.
  const size_t start = text.size();
  const size_t target = LineTarget(r);
  text += prefix;
  // Position 0 to 3, counted in words after the prefix. It is drawn even when there is nothing to
  // inject.
  const int inject_at = int(r.Below(4));
  bool capital = r.Percent(60);
  for (int n = 0;; ++n) {
    const std::string& w =
        (inject != nullptr && n == inject_at) ? *inject : PickWord(r, v, cyrillic);
    const size_t len = text.size() - start;
    // The 1 is the space before the word. Punctuation added after a word is not counted, so a line
    // can end one byte past its target.
    const bool fits = len + 1 + w.size() <= target;
    // A line ends only when the next word does not fit, at least 72 bytes are there, and the
    // injected word is in. Example: with target 72, length 70 and a word of 5 bytes, the word does
    // not fit but is still added, giving 76; the word after it ends the line. The word that did
    // not fit is dropped, not carried to the next line.
    if (!fits && len >= 72 && (inject == nullptr || n > inject_at)) break;
    // No space before the first word, as a quote prefix already ends in one.
    if (n > 0) text += ' ';
    const size_t at = text.size();
    text += w;
    // This can also change the first letter of an injected word, one more reason why a search for
    // it has to ignore case.
    if (capital) text[at] = char(CapitalCp866(static_cast<unsigned char>(text[at])));
    capital = false;
    const uint32_t p = r.Below(100);
    // Of 100 words about 7 get a full stop, which makes the next word start with a capital, and 8
    // get a comma.
    if (p < 7) {
      text += '.';
      capital = true;
    } else if (p < 15) {
      text += ',';
    }
  }
  text += '\r';
}

// Replaces each '*' with the name; a pattern without one comes back as it is.
std::string Personal(const std::string& pattern, const std::string& first) {
  std::string out;
  for (char c : pattern) {
    if (c == '*') {
      out += first;
    } else {
      out += c;
    }
  }
  return out;
}

// MakeMessage draws from this table with a literal 5 and from the next one with a literal 4, so a
// new spelling needs the number there changed too.
const char* const kUnsubscribe[] = {"unsubscribe", "Unsubscribe", "UNSUBSCRIBE", "UnSubscribe",
                                    "unSubscribe"};
const char* const kCrosspost[] = {"crosspost", "Crosspost", "CROSSPOST", "CrossPost"};

// A run of quoted or of own lines. MakeMessage puts an empty line after each block.
struct Block {
  bool quote;
  int lines;
};

// main uses one object for all messages to keep its buffers, so MakeMessage has to set or clear
// every field; a field left alone would carry over from the message before.
struct Message {
  const Person* from = nullptr;
  const Person* to = nullptr;  // nullptr: All
  std::string subject, msgid, replyid, text;
  bool cyrillic = false, unsubscribe = false, crosspost = false;
};

// Draws message i completely (the generator r is the message's own).
void MakeMessage(Rng& r, const Vocabulary& v, Message& m) {
  // Here the share of Ivans is set: 1 in 100 from their own pool, the others from a pool without
  // that name.
  m.from = r.OneIn(100) ? &r.Pick(v.ivans) : &r.Pick(v.people);
  const bool reply = r.Percent(55);
  // Replies go to a named person in 75 of 100 cases, new messages in 10 of 100. Overall about 46
  // of 100 messages have a named recipient (0.55 * 0.75 + 0.45 * 0.10).
  m.to = (reply ? r.Percent(75) : r.Percent(10)) ? &r.Pick(v.people) : nullptr;
  // The language is drawn for each message: it follows the sender's habit in 9 of 10 cases.
  m.cyrillic = m.from->cyrillic ? r.Percent(90) : r.Percent(10);

  // Subject: the topics the benchmark looks for are drawn on their own.
  const bool linux_topic = r.OneIn(20);
  // Independent of the other topic, so about 1 message in 200 has both, as in "Linux tosser, modem
  // vs ISDN". That is why the subject is put together from parts.
  const bool modem_topic = r.OneIn(10);
  m.subject = reply ? "Re: " : "";
  if (linux_topic) m.subject += r.Pick(v.linux_subjects);
  if (linux_topic && modem_topic) m.subject += ", ";
  if (modem_topic) m.subject += r.Pick(v.modem_subjects);
  if (!linux_topic && !modem_topic)
    m.subject += r.Pick(m.cyrillic ? v.subjects_cyrillic : v.subjects_latin);

  // A space, 8 hex digits and the final NUL take 10 bytes.
  char serial[16];
  std::snprintf(serial, sizeof serial, " %08" PRIx32, uint32_t(r.Next()));
  m.msgid = m.from->address + serial;
  m.replyid.clear();
  if (reply) {
    // The serial is freshly drawn, not taken from an earlier message. Looking one up would make a
    // message depend on others and break drawing each one from its index alone.
    std::snprintf(serial, sizeof serial, " %08" PRIx32, uint32_t(r.Next()));
    m.replyid = (m.to != nullptr ? m.to->address : Address(r)) + serial;
  }

  // Plan the blocks of the text first, so the rare word can go into any of its lines.
  std::vector<Block> blocks;
  // A reply has 1 to 3 rounds of quote and answer, so 2 to 27 lines; a new message has 1 to 20.
  // There is always at least one line, which the Below calls on content_lines need.
  if (reply) {
    const int rounds = r.Range(1, 3);
    for (int k = 0; k < rounds; ++k) {
      blocks.push_back({true, r.Range(1, 5)});
      blocks.push_back({false, r.Range(1, 4)});
    }
  } else {
    const int paragraphs = r.Range(1, 4);
    for (int k = 0; k < paragraphs; ++k) blocks.push_back({false, r.Range(1, 5)});
  }
  int content_lines = 0;
  for (const Block& b : blocks) content_lines += b.lines;
  m.unsubscribe = r.OneIn(300);
  // -1 never equals line_no, so it stands for no line.
  const int inject_line = m.unsubscribe ? int(r.Below(uint32_t(content_lines))) : -1;
  const std::string unsubscribe = kUnsubscribe[r.Below(5)];
  // The commoner word is drawn after the rare one, so that the rare one's lines stay put.
  m.crosspost = r.OneIn(100);
  const int crosspost_line = m.crosspost ? int(r.Below(uint32_t(content_lines))) : -1;
  const std::string crosspost = kCrosspost[r.Below(4)];

  std::string& t = m.text;
  t.clear();
  const std::string to_first = m.to != nullptr ? m.to->first : std::string("All");
  t += Personal(r.Pick(m.cyrillic ? v.greetings_cyrillic : v.greetings_latin), to_first);
  t += "\r\r";
  // Example: a recipient with initials PS gives the prefix " PS> ". A message to All quotes as "
  // Al> ".
  const std::string quote_prefix = " " + (m.to != nullptr ? m.to->initials : std::string("Al"));
  int line_no = 0;
  for (const Block& b : blocks) {
    // line_no runs on through all blocks, matching content_lines, so the chosen line may be a
    // quote or an own line.
    for (int k = 0; k < b.lines; ++k, ++line_no) {
      const std::string prefix = b.quote ? quote_prefix + (r.OneIn(5) ? ">> " : "> ") : "";
      std::string inject;
      if (line_no == inject_line) inject = unsubscribe;
      // When both words fall on the same line they become one string, "unsubscribe crosspost", as
      // AppendTextLine takes a single injected piece.
      if (line_no == crosspost_line) inject += (inject.empty() ? "" : " ") + crosspost;
      AppendTextLine(r, v, m.cyrillic, prefix, inject.empty() ? nullptr : &inject, t);
    }
    // The line above has already ended in CR, so this makes an empty line.
    t += '\r';
  }
  // Signed with the sender's first name, while the greeting used the recipient's.
  t += Personal(r.Pick(m.cyrillic ? v.signoffs_cyrillic : v.signoffs_latin), m.from->first);
  // The tear line and then the origin line close the text. The last CR is needed because the
  // Squish and *.MSG forms append SEEN-BY directly after it.
  t += "\r\r";
  t += kEditors[m.from->editor].tear;
  t += "\r * Origin: ";
  t += m.from->station;
  t += " (";
  t += m.from->address;
  t += ")\r";
}

// ---------------------------------------------------------------------------------------------
// JAM records.

constexpr uint32_t kMsgTypeEcho = 0x01000000u;
constexpr uint32_t kFirstDate = 820454400u;  // 1996-01-01 00:00:00

// ---------------------------------------------------------------------------------------------
// The other formats.

enum class Format { kJam, kSquish, kMsg };

// What the message is besides its drawn texts.
struct Stored {
  // The address may carry "@fidonet", unlike Person::address, from which the MSGID and the SEEN-BY
  // line are made.
  std::string to_name, from_address;
  uint32_t written = 0, received = 0;  // local time as seconds since 1970
};

// One moment in two forms: the packed DOS words and the text that the Squish and *.MSG headers
// also carry.
struct DosStamp {
  uint16_t date = 0, time = 0;
  std::string ascii;  // "DD Mon YY  HH:MM:SS"
};

DosStamp StampOf(uint32_t seconds) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // The seconds already stand for local time, so they are split as if UTC. Using localtime_r would
  // make the output depend on the time zone of the machine.
  gmtime_r(&t, &tm);
  DosStamp s;
  // tm_year counts from 1900 and tm_mon from 0.
  s.date = DosDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  s.time = DosTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
  char buf[32];
  // Example: 820454400 gives "01 Jan 96  00:00:00", 19 characters. The year is cut to two digits,
  // so 2000 is written 00.
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
  s.ascii = buf;
  return s;
}

// zone, net, node, point of "Z:N/F[.P]" (anything after it, such as "@fidonet", ignored).
std::array<uint16_t, 4> AddressWords(const std::string& address) {
  // Parts that sscanf does not reach keep their 0: "2:5020/123@fidonet" gives 2, 5020, 123, 0.
  std::array<unsigned, 4> v{0, 0, 0, 0};
  std::sscanf(address.c_str(), "%u:%u/%u.%u", &v[0], &v[1], &v[2], &v[3]);
  return {uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]), uint16_t(v[3])};
}

// The kludges a tosser keeps with the message, each without its ^A.
std::vector<std::string> KludgesOf(const Message& m) {
  // Used for Squish and *.MSG. The JAM branch in main writes the same facts as subfields, so a
  // change here needs the same change there to keep the formats comparable.
  std::vector<std::string> k = {"MSGID: " + m.msgid};
  if (!m.replyid.empty()) k.push_back("REPLY: " + m.replyid);
  k.push_back(std::string("PID: ") + kEditors[m.from->editor].pid);
  k.push_back(m.cyrillic ? "CHRS: CP866 2" : "CHRS: IBMPC 2");
  k.push_back(std::string("TZUTC: ") + kTimeZones[m.from->zone_index]);
  return k;
}

// What the tossers of the echo add at the end of the text.
std::string SeenByAndPath(const Message& m) {
  const std::array<uint16_t, 4> a = AddressWords(m.from->address);
  // For sender 2:5020/123.4 the lines start "SEEN-BY: 5020/123" and "PATH: 5020/123": these lines
  // use net/node only, without zone and point. PATH has a ^A before it and SEEN-BY has none.
  return "SEEN-BY: " + std::to_string(a[1]) + "/" + std::to_string(a[2]) +
         " 5020/1 5020/52 5020/100\r\x01PATH: " + std::to_string(a[1]) + "/" +
         std::to_string(a[2]) + " 5020/1\r";
}

SquishFixtureMessage SquishOf(const Message& m, const Stored& s) {
  SquishFixtureMessage q;
  q.from = m.from->name;
  q.to = s.to_name;
  q.subject = m.subject;
  q.orig = AddressWords(s.from_address);
  const DosStamp written = StampOf(s.written), arrived = StampOf(s.received);
  q.written_date = written.date;
  q.written_time = written.time;
  q.arrived_date = arrived.date;
  q.arrived_time = arrived.time;
  q.ftsc_date = written.ascii;
  q.attr = 0x00020000u;  // the umsgid field is valid
  // In the control information each kludge starts with ^A and has no line end; the *.MSG form
  // below keeps them in the text, where each one needs a CR as well.
  for (const std::string& k : KludgesOf(m)) q.control += "\x01" + k;
  q.text = m.text + SeenByAndPath(m);
  return q;
}

MsgFixtureMessage StoredMsgOf(const Message& m, const Stored& s) {
  MsgFixtureMessage f;
  f.from = m.from->name;
  f.to = s.to_name;
  f.subject = m.subject;
  const DosStamp written = StampOf(s.written), arrived = StampOf(s.received);
  f.date = written.ascii;
  const std::array<uint16_t, 4> orig = AddressWords(s.from_address);
  // Only net and node are handed over as numbers; zone and point can still be read from the MSGID
  // kludge in the text.
  f.orig_net = orig[1];
  f.orig_node = orig[2];
  // The order is fixed: written date and time, then arrival date and time.
  f.words = {written.date, written.time, arrived.date, arrived.time};
  for (const std::string& k : KludgesOf(m)) f.text += "\x01" + k + "\r";
  f.text += m.text + SeenByAndPath(m);
  return f;
}

// ---------------------------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& what) {
  // std::exit does not destroy the local objects of main, so the writers' destructors do not run
  // and files already begun stay on disk unfinished.
  std::fprintf(stderr, "make_bench_base: %s\n", what.c_str());
  std::exit(1);
}

// ---------------------------------------------------------------------------------------------

struct Options {
  uint32_t messages = 1000000;
  uint64_t seed = 1;
  std::string out = "bench";
  std::string text;  // empty: out + ".txt"
  bool write_text = true;
  Format format = Format::kJam;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: make_bench_base [--messages N] [--seed S] [--out PATH] "
               "[--text FILE | --no-text] [--format jam|squish|msg]\n"
               "  writes PATH.JHR, PATH.JDT, PATH.JDX (a JAM base of N index records,\n"
               "  default 1000000, PATH default \"bench\") and the texts as LF lines in\n"
               "  FILE (default PATH.txt); prints the counts of what the benchmark finds.\n"
               "  squish: the live messages of that base as PATH.SQD, PATH.SQI; msg: as\n"
               "  the folder PATH of N.msg files, N the JAM message number.\n");
}

uint64_t ParseUnsigned(const std::string& name, const std::string& value, uint64_t max) {
  char* end = nullptr;
  errno = 0;
  // strtoull takes "-1" and wraps it to a huge number, hence the test for '-'. It gives 0 for an
  // empty string, stops quietly at the x of "12x" and reports overflow only through errno, which
  // is why errno is cleared first and all of these are tested.
  const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
  if (value.empty() || value[0] == '-' || *end != 0 || errno != 0 || v > max)
    Fail("bad value for " + name + ": '" + value + "'");
  return v;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    const size_t eq = arg.find('=');
    // Options may be written "--out=PATH" or "--out PATH".
    const bool inline_value = eq != std::string::npos;
    if (inline_value) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    // Moves i past the value when that is a separate argument, so it must be called at most once
    // for an option. "--out=" counts as given, with an empty value.
    auto take = [&]() {
      if (inline_value) return value;
      if (i + 1 >= argc) Fail("missing value for " + arg);
      return std::string(argv[++i]);
    };
    if (arg == "--messages") {
      // The limit also keeps the dates in main within 32 bits, as they grow by 300 seconds per
      // message.
      o.messages = uint32_t(ParseUnsigned(arg, take(), 4000000));
      if (o.messages == 0) Fail("--messages must be at least 1");
    } else if (arg == "--seed") {
      o.seed = ParseUnsigned(arg, take(), UINT64_MAX);
    } else if (arg == "--out") {
      o.out = take();
    } else if (arg == "--text") {
      o.text = take();
    } else if (arg == "--format") {
      const std::string format = take();
      if (format == "jam") {
        o.format = Format::kJam;
      } else if (format == "squish") {
        o.format = Format::kSquish;
      } else if (format == "msg") {
        o.format = Format::kMsg;
      } else {
        Fail("unknown format '" + format + "'");
      }
    } else if (arg == "--no-text" && !inline_value) {
      o.write_text = false;
    } else if ((arg == "--help" || arg == "-h") && !inline_value) {
      Usage(stdout);
      std::exit(0);
    } else {
      Usage(stderr);
      // argv[i] is shown rather than arg, as arg has lost its "=value" part.
      Fail("unknown option " + std::string(argv[i]));
    }
  }
  // Done after the loop, so the default follows --out wherever it stands among the options.
  if (o.text.empty()) o.text = o.out + ".txt";
  return o;
}

struct Counts {
  // These three add up to the number of messages asked for.
  uint64_t active = 0, deleted_no_header = 0, deleted_attribute = 0;
  // The body counts cover live messages only. text_unsubscribe_lines also covers deleted messages
  // that kept their text, because these are in the plain text file and grep finds them there.
  uint64_t body_unsubscribe = 0, text_unsubscribe_lines = 0, body_crosspost = 0;
  uint64_t from_ivan = 0, subj_linux = 0, subj_modem = 0, from_ivan_subj_linux = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const Options opt = ParseOptions(argc, argv);
  const auto t0 = std::chrono::steady_clock::now();
  const Vocabulary vocab = MakeVocabulary(opt.seed);

  // Both writers exist, but only the one for the chosen format is opened and used.
  JamWriter jam;
  SquishAreaWriter squish;
  switch (opt.format) {
    case Format::kJam:
      if (!jam.Create(opt.out)) Fail(jam.Error());
      jam.WriteBaseHeader(JamBaseHeader());  // written again at the end, with the counts
      break;
    case Format::kSquish:
      if (!squish.Create(opt.out)) Fail(squish.Error());
      break;
    case Format::kMsg:
      // An existing folder is accepted, so the same path can be used again.
      if (::mkdir(opt.out.c_str(), 0755) != 0 && errno != EEXIST)
        Fail("cannot make the folder " + opt.out + ": " + std::strerror(errno));
      break;
  }
  // Stays null with --no-text; the later steps test the pointer, not the option.
  std::unique_ptr<StreamFile> txt;
  if (opt.write_text) {
    txt = std::make_unique<StreamFile>();
    if (!txt->Create(opt.text)) Fail(txt->Error());
  }

  Counts c;
  Message m;
  m.text.reserve(1 << 16);
  std::string area, lf_text;
  area.reserve(1024);
  uint64_t msg_files = 0, msg_bytes = 0;
  for (uint32_t i = 0; i < opt.messages; ++i) {
    // The generator depends on the seed and the index only, never on the message before or on the
    // total. This is what makes a small base the start of a larger one.
    uint64_t mix = opt.seed ^ (uint64_t(i) * 0xD1B54A32D192ED03ull);
    Rng r(SplitMix(mix));
    // Drawn first and for every format, so that JAM, Squish and *.MSG output of one seed agree on
    // which messages are live.
    const bool deleted = r.OneIn(200);
    const bool no_header = deleted && r.OneIn(2);
    if (no_header) {
      // The slot is written even though there is no message, so that slot i goes on meaning
      // message i + 1. Nothing of such a message reaches the text file either.
      if (opt.format == Format::kJam) jam.WriteIndex(kJamNoHeader, kJamNoHeader);
      ++c.deleted_no_header;
      continue;
    }
    // Messages marked deleted are made in full too: the JAM base and the text file both keep their
    // texts.
    MakeMessage(r, vocab, m);
    Stored stored;
    stored.to_name = m.to != nullptr ? m.to->name : std::string("All");
    stored.from_address = r.OneIn(20) ? m.from->address + "@fidonet" : m.from->address;
    // Each message has its own 5 minute slot, so written dates rise with the index. At the limit
    // of 4000000 messages the last date is near 820454400 + 1200000000 = 2020454400, which still
    // fits in 32 bits.
    stored.written = kFirstDate + i * 300u + r.Below(300);
    // Arrival is 10 minutes to a day after writing, so arrival times, unlike written ones, are not
    // in order.
    stored.received = stored.written + uint32_t(r.Range(600, 86400));
    const uint32_t times_read = r.Below(4);

    if (opt.format == Format::kJam) {
      area.clear();
      AppendSubfield(area, 2, m.from->name);         // SENDERNAME
      AppendSubfield(area, 3, stored.to_name);       // RECEIVERNAME
      AppendSubfield(area, 6, m.subject);            // SUBJECT
      AppendSubfield(area, 0, stored.from_address);  // OADDRESS
      AppendSubfield(area, 4, m.msgid);              // MSGID
      if (!m.replyid.empty()) AppendSubfield(area, 5, m.replyid);
      AppendSubfield(area, 7, kEditors[m.from->editor].pid);  // PID
      // 2000 is JAM's subfield for a kludge kept as text, so the kludge name is part of the value.
      AppendSubfield(area, 2000, m.cyrillic ? "CHRS: CP866 2" : "CHRS: IBMPC 2");
      AppendSubfield(area, 2000, std::string("TZUTC: ") + kTimeZones[m.from->zone_index]);

      // JAM offsets have 32 bits. The header file gets the lower limit because offset FFFFFFFF in
      // the index means no header. The test stands before the write, so no record is begun that
      // would not fit.
      if (jam.SizeOf(JamFile::kJhr) + kJamMessageHeaderSize + area.size() > 0xFFFFFFFEull ||
          jam.SizeOf(JamFile::kJdt) + m.text.size() > 0xFFFFFFFFull)
        Fail("the base would pass 4 GB; use fewer messages");
      JamMessageHeader h;
      jam.Place(h, area, m.text);
      h.Set(HeaderField::kTimesRead, times_read);
      h.Set(HeaderField::kMSGIDcrc, JamCrc(m.msgid));
      // FFFFFFFF is what JAM stores where there is no CRC.
      h.Set(HeaderField::kREPLYcrc, m.replyid.empty() ? 0xFFFFFFFFu : JamCrc(m.replyid));
      h.Set(HeaderField::kDateWritten, stored.written);
      h.Set(HeaderField::kDateReceived, stored.received);
      h.Set(HeaderField::kDateProcessed, stored.received);
      h.Set(HeaderField::kMessageNumber, i + 1);  // BaseMsgNum 1
      // A deleted message that gets here is of the second kind: its header and text are written as
      // usual and only this bit marks it.
      h.Set(HeaderField::kAttribute, kMsgTypeEcho | (deleted ? kJamDeletedBit : 0));
      h.Set(HeaderField::kPasswordCRC, 0xFFFFFFFFu);
      // WriteMessage is an argument, so the message is written before its index slot, which needs
      // the header offset it returns.
      jam.WriteIndex(JamCrc(stored.to_name), jam.WriteMessage(h, area, m.text));
      if (!jam.Error().empty()) Fail(jam.Error());
    } else if (!deleted && opt.format == Format::kSquish) {
      squish.Add(SquishOf(m, stored));
      if (!squish.Error().empty()) Fail(squish.Error());
    } else if (!deleted) {
      const MsgFixtureMessage f = StoredMsgOf(m, stored);
      // Numbered by the JAM message number, so deleted messages leave gaps and the same number
      // means the same message in both formats.
      WriteStoredMessage(opt.out, std::to_string(i + 1) + ".msg", f);
      ++msg_files;
      msg_bytes += StoredMessageBytes(f).size();
    }
    if (txt) {
      // Works on a copy of the drawn text, without kludges, SEEN-BY or PATH, so the plain file is
      // the same for every format. With LF ends, grep sees the same lines as the base has.
      lf_text = m.text;
      for (char& ch : lf_text)
        if (ch == '\r') ch = '\n';
      txt->Put(lf_text);
    }

    // Stands before the deleted test on purpose, as deleted texts are in the plain file. A message
    // has the word on one line at most, so counting messages counts lines.
    c.text_unsubscribe_lines += m.unsubscribe ? 1 : 0;
    if (deleted) {
      ++c.deleted_attribute;
      continue;
    }
    ++c.active;
    // Sender and subject are counted from the finished strings, so these numbers hold even where a
    // word came in by another way than its own draw.
    const bool ivan = ContainsNoCase(m.from->name, "ivan");
    const bool linux_subject = ContainsNoCase(m.subject, "linux");
    c.body_unsubscribe += m.unsubscribe ? 1 : 0;
    c.body_crosspost += m.crosspost ? 1 : 0;
    c.from_ivan += ivan ? 1 : 0;
    c.subj_linux += linux_subject ? 1 : 0;
    c.subj_modem += ContainsNoCase(m.subject, "modem") ? 1 : 0;
    c.from_ivan_subj_linux += (ivan && linux_subject) ? 1 : 0;
  }

  std::printf("messages %" PRIu32 "\nseed %" PRIu64 "\n", opt.messages, opt.seed);
  std::printf("active %" PRIu64 "\ndeleted_no_header %" PRIu64 "\ndeleted_attribute %" PRIu64 "\n",
              c.active, c.deleted_no_header, c.deleted_attribute);
  switch (opt.format) {
    case Format::kJam: {
      JamBaseHeader head;
      head.date_created = kFirstDate - 86400;
      head.mod_counter = opt.messages;
      // Live messages only: slots without a header and messages with the deleted bit are left out.
      head.active_msgs = uint32_t(c.active);
      head.password_crc = 0xFFFFFFFFu;
      jam.WriteBaseHeader(head);
      const uint64_t jhr_bytes = jam.SizeOf(JamFile::kJhr), jdt_bytes = jam.SizeOf(JamFile::kJdt),
                     jdx_bytes = jam.SizeOf(JamFile::kJdx);
      if (!jam.Close()) Fail(jam.Error());
      std::printf("jhr_bytes %" PRIu64 "\njdt_bytes %" PRIu64 "\njdx_bytes %" PRIu64 "\n",
                  jhr_bytes, jdt_bytes, jdx_bytes);
      break;
    }
    case Format::kSquish: {
      const uint64_t sqd_bytes = squish.SqdSize(), sqi_bytes = squish.SqiSize();
      if (!squish.Close()) Fail(squish.Error());
      std::printf("sqd_bytes %" PRIu64 "\nsqi_bytes %" PRIu64 "\n", sqd_bytes, sqi_bytes);
      break;
    }
    case Format::kMsg:
      std::printf("msg_files %" PRIu64 "\nmsg_bytes %" PRIu64 "\n", msg_files, msg_bytes);
      break;
  }
  // A failed close ends the run with status 1 before the search counts are printed.
  if (txt && !txt->Close()) Fail(txt->Error());
  // Taken after the files are closed, so it covers writing them. The time is only printed and has
  // no effect on the base.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("body_unsubscribe %" PRIu64 "\ntext_unsubscribe_lines %" PRIu64 "\n",
              c.body_unsubscribe, c.text_unsubscribe_lines);
  // The 0 is a constant, not a count: it holds as long as "teletype" is in none of the word,
  // subject, station or greeting lists.
  std::printf("body_crosspost %" PRIu64 "\nbody_teletype 0\n", c.body_crosspost);
  std::printf("from_ivan %" PRIu64 "\nsubj_linux %" PRIu64 "\nfrom_ivan_subj_linux %" PRIu64
              "\nsubj_modem %" PRIu64 "\n",
              c.from_ivan, c.subj_linux, c.from_ivan_subj_linux, c.subj_modem);
  std::printf("seconds %.2f\n", seconds);
  return 0;
}
