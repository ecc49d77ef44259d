// Writes the bundled example: a small JAM echo area of a few dozen messages, with threads,
// quotes, kludges, origin lines, Cyrillic text in code page 866 and one deleted message.
// Usage: make_example_base <path-without-extension>. The same base comes out every time.
//
// It links nothing of Trawlex, only the independent JAM writer of the test support, so the
// example never depends on the code it demonstrates.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/jam_writer.h"

namespace {

// ---- Dates: local wall-clock seconds counted as if they were UTC, as JAM keeps them ----

uint32_t Seconds(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1970-01-01 by the usual civil-date formula.
  int y = year - (month <= 2 ? 1 : 0);
  // The calendar repeats every 400 years, or 146097 days. The division truncates towards zero, so
  // years must not be negative.
  int era = y / 400;
  int yoe = y - era * 400;
  // March becomes 0 and February 11, which puts the leap day at the very end of the shifted year.
  // January is (1 + 9) % 12 = 10, and y was lowered by one for it.
  int mp = (month + 9) % 12;
  // The fraction 153/5 reproduces the 31 and 30 day pattern from March on. For 2 January, mp is
  // 10: 1532 / 5 = 306, plus 2 minus 1 gives 307.
  int doy = (153 * mp + 2) / 5 + day - 1;
  // For January 2025, yoe is 24: 8760 days, plus 6 leap days, minus 0 centuries, plus 307 gives
  // 9073.
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 1 March of year 0 to 1970-01-01. For 2 January 2025: 5 *
  // 146097 + 9073 - 719468 = 20090.
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  // days is 64-bit, so the product cannot overflow before the cast. Day 20090 at 09:15:00 gives
  // 1735809300. The arguments are not checked, so an impossible date would simply yield another
  // second.
  return static_cast<uint32_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

// ---- Code page 866 from UTF-8 (Cyrillic letters only; ASCII passes) ---------------------

std::string Cp866(const std::string& utf8) {
  // Strings must be converted exactly once: a second pass would read the code page 866 bytes as
  // UTF-8 pairs and spoil them.
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The second test lets a lone lead byte at the end through as it is, so that the next line
    // never reads beyond the string.
    if (c < 0x80 || i + 1 >= utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    // Joins five bits of the first byte with six of the second. The capital letter stored as D0 98
    // gives 0x400 + 0x18 = 0x418, which becomes byte 0x88 below.
    unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    // Together with the loop's own step this moves past both bytes of the pair.
    ++i;
    if (cp >= 0x410 && cp <= 0x42F) {
      out += static_cast<char>(0x80 + (cp - 0x410));  // capital A to YA
    } else if (cp >= 0x430 && cp <= 0x43F) {
      // The small letters need two ranges because code page 866 places box-drawing characters at
      // 0xB0 to 0xDF, between the sixteenth and the seventeenth letter.
      out += static_cast<char>(0xA0 + (cp - 0x430));  // small a to pe
    } else if (cp >= 0x440 && cp <= 0x44F) {
      out += static_cast<char>(0xE0 + (cp - 0x440));  // small er to ya
    } else if (cp == 0x401) {
      out += static_cast<char>(0xF0);
    } else if (cp == 0x451) {
      out += static_cast<char>(0xF1);
    } else {
      // One mark replaces the whole two-byte character, so the texts below keep to ASCII and
      // Russian letters, with a plain hyphen where a dash might stand.
      out += '?';
    }
  }
  return out;
}

// ---- The messages ----------------------------------------------------------------------

struct Message {
  // The entries in Messages() fill this struct by position, so the order of the fields is part of
  // their meaning. A new field belongs at the end, with a default. Strings are written to the base
  // as they stand, so Cyrillic must already have gone through Cp866.
  std::string from, to, subject;
  std::string from_addr;  // FidoNet address of the sender
  uint32_t written;
  std::vector<std::string> lines;  // the text, one entry per line (CR-terminated in the base)
  int reply_to = 0;                // 1-based number of the message this one answers, 0 for none
  // A deleted message keeps its header, text and index slot; only its attribute differs, and it is
  // left out of the active count.
  bool deleted = false;
  // Controls the kludge alone and converts nothing. Being the last field, it can be set only when
  // reply_to and deleted are spelled out before it.
  bool cyrillic = false;  // CHRS kludge of code page 866
};

// Returns the line without its CR, which main adds to each entry.
std::string Origin(const std::string& station, const std::string& addr) {
  return " * Origin: " + station + " (" + addr + ")";
}

// The position in the list is the message number, starting at 1, and reply_to refers to it.
// Inserting or removing an entry shifts the later numbers, so each reply_to that points past that
// place must be changed too. An answer must come after the message it answers if the thread is to
// read forward.
std::vector<Message> Messages() {
  std::vector<Message> m;
  auto add = [&m](Message msg) { m.push_back(std::move(msg)); };

  add({"Vera Lindqvist",
       "All",
       "Welcome to LINUX.TALK",
       "2:5020/1042",
       Seconds(2025, 1, 2, 9, 15, 0),
       {"Hello All,", "", "This area is for talk about running Linux on BBS and point systems:",
        "tossers, mailers, editors, and the odd kernel question.", "",
        "Please keep quotes short and stay on topic.", "", "Vera", "", "--- GoldED+/LNX 1.1.5",
        Origin("Northern Lights BBS", "2:5020/1042")}});
  // Number 2. The 1 after the lines is reply_to and makes this the first answer to the welcome
  // message. Quotes are typed out by hand, with the initials of the quoted writer.
  add({"Oskar Brandt",
       "Vera Lindqvist",
       "Re: Welcome to LINUX.TALK",
       "2:5020/77.3",
       Seconds(2025, 1, 2, 14, 2, 11),
       {"Hi Vera,", "", " VL> This area is for talk about running Linux on BBS and point systems:",
        "", "Good to see it back. I run my point on a small board computer now,",
        "it draws less power than the old 486 did.", "", "Oskar", "", "--- Tosser 2.4",
        Origin("Brandt's point", "2:5020/77.3")},
       1});
  add({"Ilya Morozov",
       "All",
       "Binkd behind NAT",
       "2:5030/815",
       Seconds(2025, 1, 3, 22, 40, 5),
       {"Hello All!", "",
        "My provider moved me behind carrier NAT. Incoming calls are gone, outgoing",
        "polls still work. Is there anything better than polling my uplink every hour?", "", "Ilya",
        "", "--- binkd/linux", Origin("Morozov Station", "2:5030/815")}});
  add({"Vera Lindqvist",
       "Ilya Morozov",
       "Re: Binkd behind NAT",
       "2:5020/1042",
       Seconds(2025, 1, 4, 8, 3, 44),
       {"Hello Ilya,", "",
        " IM> polls still work. Is there anything better than polling my uplink every hour?", "",
        "Ask your uplink to hold your mail and poll more often; a poll costs nothing.",
        "Or rent a small virtual machine and run the node there.", "", "Vera", "",
        "--- GoldED+/LNX 1.1.5", Origin("Northern Lights BBS", "2:5020/1042")},
       3});
  // Number 5 answers number 4, which answers number 3, so the thread is three levels deep: each
  // level hangs on the one before it, not on the first message.
  add({"Ilya Morozov",
       "Vera Lindqvist",
       "Re: Binkd behind NAT",
       "2:5030/815",
       Seconds(2025, 1, 4, 19, 30, 0),
       {"Hello Vera!", "", " VL> Or rent a small virtual machine and run the node there.", "",
        "That is what I ended up doing. Thanks.", "", "Ilya", "", "--- binkd/linux",
        Origin("Morozov Station", "2:5030/815")},
       4});
  add({"Hanne Aalto",
       "All",
       "Message base sizes",
       "2:221/6",
       Seconds(2025, 1, 6, 11, 11, 11),
       {"Hi All,", "", "How large do your echo areas grow before you purge? Mine are around",
        "80000 messages in the big areas and nobody complains yet.", "", "Hanne", "",
        "--- Tosser 2.4", Origin("Aalto Online", "2:221/6")}});
  add({"Oskar Brandt",
       "Hanne Aalto",
       "Re: Message base sizes",
       "2:5020/77.3",
       Seconds(2025, 1, 6, 17, 20, 0),
       {"Hi Hanne,", "", " HA> How large do your echo areas grow before you purge?", "",
        "I keep everything. Disk is cheap and searching old threads is half the fun.", "", "Oskar",
        "", "--- Tosser 2.4", Origin("Brandt's point", "2:5020/77.3")},
       6});
  // Has the same word in the subject and in the body with different case, which is handy for
  // trying searches in either place. Its tear line names no program.
  add({"Pavel Sokolov",
       "All",
       "Unsubscribe",
       "2:5020/2200",
       Seconds(2025, 1, 8, 7, 0, 0),
       {"please unsubscribe me from this area", "", "--- ", Origin("Sokolov BBS", "2:5020/2200")}});
  add({"Vera Lindqvist",
       "Pavel Sokolov",
       "Re: Unsubscribe",
       "2:5020/1042",
       Seconds(2025, 1, 8, 9, 12, 0),
       {"Hello Pavel,", "",
        "Areas are linked and unlinked at your uplink's area manager, not here.",
        "Send a netmail to AreaFix at your uplink with -LINUX.TALK in the text.", "", "Vera", "",
        "--- GoldED+/LNX 1.1.5", Origin("Northern Lights BBS", "2:5020/1042")},
       8});
  add({"Marta Kowal",
       "All",
       "Editor for Cyrillic",
       "2:480/31",
       Seconds(2025, 1, 10, 20, 5, 0),
       {"Hello All,", "", "Which message editor handles code page 866 best on a UTF-8 console?",
        "Mine shows boxes where the letters should be.", "", "Marta", "", "--- msged 6.3",
        Origin("Kowal's Den", "2:480/31")}});
  // Only the lines that hold Cyrillic go through Cp866; the quote and the tear line are plain
  // ASCII and would pass unchanged. The closing values are reply_to 10, deleted false and cyrillic
  // true.
  add({"Ilya Morozov",
       "Marta Kowal",
       "Re: Editor for Cyrillic",
       "2:5030/815",
       Seconds(2025, 1, 11, 10, 0, 0),
       {Cp866("Привет, Marta!"), "",
        " MK> Which message editor handles code page 866 best on a UTF-8 console?", "",
        Cp866("Я пользуюсь GoldED+ с таблицей перекодировки, всё работает."),
        Cp866("Главное - правильно указать кодировку терминала."), "", Cp866("Илья"), "",
        "--- binkd/linux", Origin("Morozov Station", "2:5030/815")},
       10,
       false,
       true});
  // The writer's own words are English, but the quoted line is Cyrillic, so the character set
  // kludge is still wanted.
  add({"Marta Kowal",
       "Ilya Morozov",
       "Re: Editor for Cyrillic",
       "2:480/31",
       Seconds(2025, 1, 11, 21, 45, 30),
       {"Hello Ilya,", "", Cp866(" IM> Главное - правильно указать кодировку терминала."), "",
        "Got it working, thank you. The character set table was the missing piece.", "", "Marta",
        "", "--- msged 6.3", Origin("Kowal's Den", "2:480/31")},
       11,
       false,
       true});
  add({"Hanne Aalto",
       "All",
       "Tosser crashes on a damaged base",
       "2:221/6",
       Seconds(2025, 1, 14, 23, 58, 1),
       {"Hi All,", "", "After a power cut my tosser stops at one area with a segmentation fault.",
        "The .JDX seems to have a few bytes too many at its end. Any tool to repair it?", "",
        "Hanne", "", "--- Tosser 2.4", Origin("Aalto Online", "2:221/6")}});
  add({"Vera Lindqvist",
       "Hanne Aalto",
       "Re: Tosser crashes on a damaged base",
       "2:5020/1042",
       Seconds(2025, 1, 15, 7, 30, 0),
       {"Hello Hanne,", "", " HA> The .JDX seems to have a few bytes too many at its end.", "",
        "Make a copy first. Then cut the index to a whole number of 8-byte records;",
        "the headers and texts are still where they were.", "", "Vera", "", "--- GoldED+/LNX 1.1.5",
        Origin("Northern Lights BBS", "2:5020/1042")},
       13});
  add({"Oskar Brandt",
       "All",
       "Cron and nightly maintenance",
       "2:5020/77.3",
       Seconds(2025, 1, 18, 3, 0, 0),
       {"Hi All,", "", "My nightly job, for whoever wants it:", "",
        "  0 4 * * *  tosser purge && tosser pack && trawl-reports", "",
        "The reports search the areas for mail to me and put it in a separate base.", "", "Oskar",
        "", "--- Tosser 2.4", Origin("Brandt's point", "2:5020/77.3")}});
  // Number 16, the one deleted entry. The 0 for reply_to is there only to reach the deleted flag
  // behind it. No other entry answers it, so no reply link leads to a deleted message.
  add({"Pavel Sokolov",
       "All",
       "Price list for modems",
       "2:5020/2200",
       Seconds(2025, 1, 20, 12, 0, 0),
       {"Selling old modems, price list on request.", "", "--- ",
        Origin("Sokolov BBS", "2:5020/2200")},
       0,
       true});  // removed by the moderator: marked deleted
  // Number 17 and its answer mention the advert in number 16, so the deleted entry and these two
  // belong together if any of them is changed.
  add({"Marta Kowal",
       "Vera Lindqvist",
       "Moderator question",
       "2:480/31",
       Seconds(2025, 1, 21, 18, 0, 0),
       {"Hello Vera,", "", "Are adverts allowed in this area? I saw one yesterday.", "", "Marta",
        "", "--- msged 6.3", Origin("Kowal's Den", "2:480/31")}});
  add({"Vera Lindqvist",
       "Marta Kowal",
       "Re: Moderator question",
       "2:5020/1042",
       Seconds(2025, 1, 21, 20, 10, 0),
       {"Hello Marta,", "", " MK> Are adverts allowed in this area?", "",
        "No. I removed it. Thank you for telling me.", "", "Vera", "", "--- GoldED+/LNX 1.1.5",
        Origin("Northern Lights BBS", "2:5020/1042")},
       17});
  // Here the subject is converted as well as the text, so that subfield too holds code page 866
  // bytes.
  add({"Ilya Morozov",
       "All",
       Cp866("Снова о кодировках"),
       "2:5030/815",
       Seconds(2025, 1, 25, 13, 13, 13),
       {Cp866("Привет всем!"), "",
        Cp866("Кто-нибудь переводил старые базы из 866 в UTF-8? Стоит ли вообще?"),
        Cp866("Мне кажется, в эхах лучше оставить 866, как принято."), "", Cp866("Илья"), "",
        "--- binkd/linux", Origin("Morozov Station", "2:5030/815")},
       0,
       false,
       true});
  add({"Oskar Brandt",
       "Ilya Morozov",
       Cp866("Re: Снова о кодировках"),
       "2:5020/77.3",
       Seconds(2025, 1, 26, 9, 0, 0),
       {"Hi Ilya,", "", Cp866(" IM> Мне кажется, в эхах лучше оставить 866, как принято."), "",
        "Agreed. Convert on display, never in the base.", "", "Oskar", "", "--- Tosser 2.4",
        Origin("Brandt's point", "2:5020/77.3")},
       19});
  add({"Hanne Aalto",
       "All",
       "Point setup for beginners",
       "2:221/6",
       Seconds(2025, 2, 1, 10, 0, 0),
       {"Hi All,", "", "A friend wants to start as a point. What is the shortest list of programs",
        "she needs on a Linux laptop? Mailer, tosser, editor - anything else?", "", "Hanne", "",
        "--- Tosser 2.4", Origin("Aalto Online", "2:221/6")}});
  // Numbers 22 and 23 both answer number 21, the one case in this list of two answers to a single
  // message. Without it the chain of further answers in main would stay unused.
  add({"Vera Lindqvist",
       "Hanne Aalto",
       "Re: Point setup for beginners",
       "2:5020/1042",
       Seconds(2025, 2, 1, 16, 45, 0),
       {"Hello Hanne,", "",
        " HA> she needs on a Linux laptop? Mailer, tosser, editor - anything else?", "",
        "A nodelist, a little patience and a friendly boss node. That is all.", "", "Vera", "",
        "--- GoldED+/LNX 1.1.5", Origin("Northern Lights BBS", "2:5020/1042")},
       21});
  // Quotes two different writers, so the initials change within one message while reply_to can
  // name just one parent.
  add({"Oskar Brandt",
       "Hanne Aalto",
       "Re: Point setup for beginners",
       "2:5020/77.3",
       Seconds(2025, 2, 2, 8, 20, 0),
       {"Hi Hanne,", "", " VL> A nodelist, a little patience and a friendly boss node.", "",
        " HA> she needs on a Linux laptop?", " HA> Mailer, tosser, editor - anything else?", "",
        "A backup of the configuration. Beginners change everything at once.", "", "Oskar", "",
        "--- Tosser 2.4", Origin("Brandt's point", "2:5020/77.3")},
       21});
  add({"Marta Kowal",
       "All",
       "Searching old messages",
       "2:480/31",
       Seconds(2025, 2, 5, 21, 0, 0),
       {"Hello All,", "",
        "Is there a tool that searches a JAM area for a word in the text and writes",
        "the hits into another area? My reader only searches subjects.", "", "Marta", "",
        "--- msged 6.3", Origin("Kowal's Den", "2:480/31")}});
  add({"Vera Lindqvist",
       "Marta Kowal",
       "Re: Searching old messages",
       "2:5020/1042",
       Seconds(2025, 2, 6, 7, 5, 0),
       {"Hello Marta,", "", " MK> the hits into another area?", "",
        "Several sysops here run a search script from cron every night and copy",
        "what it finds into a personal area. Ask in netmail and I send you mine.", "", "Vera", "",
        "--- GoldED+/LNX 1.1.5", Origin("Northern Lights BBS", "2:5020/1042")},
       24});
  add({"Ilya Morozov",
       "All",
       "Kernel update broke serial port",
       "2:5030/815",
       Seconds(2025, 2, 10, 1, 30, 0),
       {"Hello All!", "",
        "After the last kernel update my old serial modem is gone: no /dev/ttyS1.",
        "Does anybody still run a real modem line?", "", "Ilya", "", "--- binkd/linux",
        Origin("Morozov Station", "2:5030/815")}});
  add({"Hanne Aalto",
       "Ilya Morozov",
       "Re: Kernel update broke serial port",
       "2:221/6",
       Seconds(2025, 2, 10, 9, 9, 9),
       {"Hi Ilya,", "",
        " IM> After the last kernel update my old serial modem is gone: no /dev/ttyS1.", "",
        "Check the boot log; the port may have been given another number.", "", "Hanne", "",
        "--- Tosser 2.4", Origin("Aalto Online", "2:221/6")},
       26});
  // Number 28 ends a second three-level thread, 26 to 27 to 28.
  add({"Ilya Morozov",
       "Hanne Aalto",
       "Re: Kernel update broke serial port",
       "2:5030/815",
       Seconds(2025, 2, 10, 20, 0, 0),
       {"Hello Hanne!", "", " HA> Check the boot log; the port may have been given another number.",
        "", "It was exactly that. ttyS0 now. Thank you.", "", "Ilya", "", "--- binkd/linux",
        Origin("Morozov Station", "2:5030/815")},
       27});
  add({"Oskar Brandt",
       "Vera Lindqvist",
       "Area statistics",
       "2:5020/77.3",
       Seconds(2025, 2, 14, 12, 0, 0),
       {"Hi Vera,", "", "Could you post the monthly statistics of the area again?",
        "I liked seeing who writes the longest messages.", "", "Oskar", "", "--- Tosser 2.4",
        Origin("Brandt's point", "2:5020/77.3")}});
  add({"Vera Lindqvist",
       "All",
       "Statistics for January",
       "2:5020/1042",
       Seconds(2025, 2, 15, 8, 0, 0),
       {"Hello All,", "", "January in LINUX.TALK:", "", "  Messages      28", "  Writers        6",
        "  Longest text  Oskar Brandt", "  Most quotes   nobody, well done", "", "Vera", "",
        "--- GoldED+/LNX 1.1.5", Origin("Northern Lights BBS", "2:5020/1042")},
       29});
  // Refers to the advert in its text but has no reply_to, so it starts a thread of its own.
  add({"Pavel Sokolov",
       "Vera Lindqvist",
       "Sorry",
       "2:5020/2200",
       Seconds(2025, 2, 16, 10, 0, 0),
       {"Hello Vera,", "", "Sorry for the advert last month. It will not happen again.", "",
        "Pavel", "", "--- ", Origin("Sokolov BBS", "2:5020/2200")}});
  // The four adjacent literals form one entry and thus one unbroken line in the base. A comma
  // between them would split the line and defeat the purpose of this message.
  add({"Marta Kowal",
       "All",
       "Long text test",
       "2:480/31",
       Seconds(2025, 2, 20, 22, 22, 22),
       {"Hello All,", "",
        "This is a test of a long line that my editor does not wrap at all, because I want to see "
        "how "
        "the readers in this area show a line of well over eighty characters; please tell me what "
        "you see.",
        "", "Marta", "", "--- msged 6.3", Origin("Kowal's Den", "2:480/31")}});
  add({"Hanne Aalto",
       "Marta Kowal",
       "Re: Long text test",
       "2:221/6",
       Seconds(2025, 2, 21, 6, 0, 0),
       {"Hi Marta,", "", " MK> This is a test of a long line that my editor does not wrap at all",
        "", "My reader wraps it at the window edge. Looks fine.", "", "Hanne", "", "--- Tosser 2.4",
        Origin("Aalto Online", "2:221/6")},
       32});
  add({"Vera Lindqvist",
       "All",
       "Area rules, once more",
       "2:5020/1042",
       Seconds(2025, 3, 1, 9, 0, 0),
       {"Hello All,", "", "1. Stay on topic: Linux on BBS and point systems.",
        "2. No adverts. No price lists.", "3. Quote only what you answer.",
        "4. Real names, please.", "", "Vera, moderator", "", "--- GoldED+/LNX 1.1.5",
        Origin("Northern Lights BBS", "2:5020/1042")}});
  add({"Oskar Brandt",
       "All",
       "Spring cleaning",
       "2:5020/77.3",
       Seconds(2025, 3, 3, 19, 0, 0),
       {"Hi All,", "", "Purged my areas to the last two years. 1.2 GB less.",
        "The search scripts run twice as fast now.", "", "Oskar", "", "--- Tosser 2.4",
        Origin("Brandt's point", "2:5020/77.3")}});
  return m;
}

// ---- Writing the base ------------------------------------------------------------------

std::string MsgId(const Message& msg, size_t number) {
  // Eight hex digits and the terminator fit in the 16 bytes.
  char serial[16];
  // The serial depends on the number alone, so ids repeat from run to run and differ between
  // messages: number 1 gives 5f001111, number 2 gives 5f002222, number 16 gives 5f011110.
  std::snprintf(serial, sizeof serial, "%08x",
                static_cast<unsigned>(0x5f000000u + number * 0x1111u));
  return msg.from_addr + " " + serial;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage, 1 a failure to write, 0 success.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_base <path-without-extension>\n");
    return 2;
  }
  const std::string base = argv[1];
  const std::vector<Message> messages = Messages();

  // Replies: the first answer of each message, and the chain of further answers.
  std::vector<uint32_t> reply1st(messages.size() + 1, 0), reply_next(messages.size() + 1, 0);
  // Needs a pass of its own before anything is written, because the links point forward: the
  // header of number 21 must already name number 22. Both vectors have one slot more than there
  // are messages, so they are indexed by message number and slot 0 stays unused.
  for (size_t i = 0; i < messages.size(); ++i) {
    // Used as an index without a check, so each reply_to must lie between 0 and the number of
    // messages.
    int parent = messages[i].reply_to;
    if (parent == 0) continue;
    uint32_t number = static_cast<uint32_t>(i + 1);
    // 0 means no answer so far, which works because message numbers start at 1.
    if (reply1st[parent] == 0) {
      reply1st[parent] = number;
    } else {
      // Walks to the last answer known so far. For number 21 the first answer is 22; when 23
      // arrives, reply_next[22] is still 0, so 23 is stored there. Answers are met in rising
      // order, so the chain rises too.
      uint32_t last = reply1st[parent];
      while (reply_next[last] != 0) last = reply_next[last];
      reply_next[last] = number;
    }
  }

  JamWriter out;
  out.Create(base);
  uint32_t active = 0;
  // Counted beforehand so that the base header can be written once, with its final values. With 35
  // entries and one deleted, the result is 34.
  for (const Message& msg : messages) active += msg.deleted ? 0 : 1;
  JamBaseHeader head;
  // The day before the first message, so no message is older than its base.
  head.date_created = Seconds(2025, 1, 1, 0, 0, 0);
  head.mod_counter = static_cast<uint32_t>(messages.size());  // one change per message
  head.active_msgs = active;
  head.password_crc = 0xFFFFFFFFu;  // no password
  out.WriteBaseHeader(head);

  for (size_t i = 0; i < messages.size(); ++i) {
    const Message& msg = messages[i];
    const uint32_t number = static_cast<uint32_t>(i + 1);
    std::string text;
    // The last line gets its CR too, and an empty entry becomes a bare CR, which is an empty line.
    for (const std::string& line : msg.lines) text += line + "\r";

    std::string msgid = MsgId(msg, number);
    // Builds the id from the parent's own entry and number, exactly as the parent's turn in this
    // loop does, so the two strings and their CRCs agree. The -1 turns the 1-based number into a
    // vector index.
    std::string reply = msg.reply_to != 0 ? MsgId(messages[msg.reply_to - 1], msg.reply_to) : "";
    std::string sub;
    // The numbers are JAM subfield types: 0 is the sender's address, 4 the MSGID, 5 the id of the
    // answered message, 7 the PID, 2000 a kludge without a type of its own, 2 the sender, 3 the
    // receiver and 6 the subject.
    AppendSubfield(sub, 0, msg.from_addr);
    AppendSubfield(sub, 4, msgid);
    // A message that starts a thread has no subfield of this type at all, rather than an empty
    // one.
    if (!reply.empty()) AppendSubfield(sub, 5, reply);
    AppendSubfield(sub, 7, msg.from == "Vera Lindqvist" ? "GoldED+/LNX 1.1.5" : "Tosser 2.4");
    if (msg.cyrillic) AppendSubfield(sub, 2000, "CHRS: CP866 2");
    AppendSubfield(sub, 2000, "TZUTC: 0300");
    AppendSubfield(sub, 2, msg.from);
    AppendSubfield(sub, 3, msg.to);
    AppendSubfield(sub, 6, msg.subject);

    JamMessageHeader h;
    // sub and text must be complete here and stay unchanged until WriteMessage below, which is
    // given the same two strings.
    out.Place(h, sub, text);
    h.Set(HeaderField::kTimesRead, msg.from == "Vera Lindqvist" ? 0 : 2);
    h.Set(HeaderField::kMSGIDcrc, JamCrc(msgid));
    // FFFFFFFF marks the absence of a REPLY id. Otherwise this equals the MSGID CRC in the
    // parent's header, which lets a reader link the two without comparing strings.
    h.Set(HeaderField::kREPLYcrc, reply.empty() ? 0xFFFFFFFFu : JamCrc(reply));
    // These three links are message numbers, not file offsets, and 0 means none. Number 22 has
    // ReplyTo 21, Reply1st 0 and ReplyNext 23.
    h.Set(HeaderField::kReplyTo, static_cast<uint32_t>(msg.reply_to));
    h.Set(HeaderField::kReply1st, reply1st[number]);
    h.Set(HeaderField::kReplyNext, reply_next[number]);
    h.Set(HeaderField::kDateWritten, msg.written);
    // Half an hour after writing: the welcome message, written at 09:15, arrives at 09:45.
    h.Set(HeaderField::kDateReceived, msg.written + 1800);
    h.Set(HeaderField::kDateProcessed, msg.written + 1800);
    // Equal to the place in the index counted from 1, so the reply links above can be followed
    // straight to an index slot.
    h.Set(HeaderField::kMessageNumber, number);
    uint32_t attribute = 0x01000000u;  // echomail
    if (msg.deleted) attribute |= kJamDeletedBit;
    h.Set(HeaderField::kAttribute, attribute);
    h.Set(HeaderField::kPasswordCRC, 0xFFFFFFFFu);
    // WriteMessage runs first, being an argument, and its result is stored in the index next to
    // the CRC of the receiver's name. One slot is written per message, in list order, the deleted
    // one included.
    out.WriteIndex(JamCrc(msg.to), out.WriteMessage(h, sub, text));
  }

  // The outcome of the writing is asked for here, before the success line can be printed.
  if (!out.Close()) {
    std::fprintf(stderr, "make_example_base: %s\n", out.Error().c_str());
    return 1;
  }
  // The total includes the deleted message, so it is one more than the active count in the base
  // header.
  std::printf("%s: %zu messages\n", base.c_str(), messages.size());
  return 0;
}
