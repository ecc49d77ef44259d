// The marks of --new by format: what a mark of a JAM, Squish or *.MSG base says of the base
// as it is now (where the scan starts, or that it is searched whole and why), how a mark
// moves, and the state file a run over a Squish and a *.MSG area leaves.
#include "app/run/base_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run/new_marks.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

namespace {

// A Squish area whose index holds these unique ids, in this order.
std::string SquishArea(const std::string& path, const std::vector<uint32_t>& ids) {
  SquishBuilder b;
  for (uint32_t id : ids) {
    SquishFixtureMessage m;
    m.from = "Sysop";
    m.to = "All";
    m.subject = "id " + std::to_string(id);
    m.umsgid = id;
    m.text = "text\r";
    b.Add(m);
  }
  return b.Write(path, true);
}

PlannedArea Planned(BaseFormat format, const std::string& path, int32_t messages,
                    uint32_t base_msg_num = 1) {
  PlannedArea area;
  area.info.tag = "AREA";
  area.info.base_path = path;
  area.info.format = format;
  area.info.messages = messages;
  area.base_msg_num = base_msg_num;
  area.count = messages;
  return area;
}

BaseMark Mark(BaseFormat format, int32_t records, uint32_t last_seen, uint32_t base = 1) {
  BaseMark mark;
  mark.kind = MarkKindOf(format);
  mark.records = records;
  mark.base_msg_num = base;
  mark.last_seen = last_seen;
  return mark;
}

TEST(BaseMarksTest, WhatAMarkSaysOfTheBaseNow) {
  const std::string dir = TempDir();
  const std::string sq = SquishArea(dir + "/sq", {10, 20, 30, 40, 50});
  // A base where the messages 20 and 30 were deleted since: the index moved up.
  const std::string purged = SquishArea(dir + "/purged", {10, 40, 50, 60});
  // Made again: its ids start at 1 once more.
  const std::string again = SquishArea(dir + "/again", {1, 2, 3});
  // A writer that keeps no next id in the base header.
  const std::string no_uid = SquishArea(dir + "/nouid", {10, 20, 30});
  WriteWholeFile(no_uid + ".sqd",
                 ReadWholeFile(no_uid + ".sqd").replace(20, 4, std::string(4, '\0')));
  struct Case {
    const char* what;
    PlannedArea area;
    BaseMark mark;
    int32_t seen;
    std::string note = "";  // empty: not searched whole
  } cases[] = {
      {"jam: the records seen", Planned(BaseFormat::kJam, dir + "/j", 5),
       Mark(BaseFormat::kJam, 3, 0), 3},
      {"jam: the index shrank", Planned(BaseFormat::kJam, dir + "/j", 2),
       Mark(BaseFormat::kJam, 3, 0), 0,
       "the index shrank from 3 to 2 records since the last run; searched whole"},
      {"jam: renumbered", Planned(BaseFormat::kJam, dir + "/j", 5, 7),
       Mark(BaseFormat::kJam, 3, 0, 1), 0,
       "BaseMsgNum changed from 1 to 7 since the last run; searched whole"},
      {"squish: past a mark between two ids", Planned(BaseFormat::kSquish, sq, 5),
       Mark(BaseFormat::kSquish, 0, 25), 2},
      {"squish: past the last id", Planned(BaseFormat::kSquish, sq, 5),
       Mark(BaseFormat::kSquish, 0, 50), 5},
      {"squish: before the first id", Planned(BaseFormat::kSquish, sq, 5),
       Mark(BaseFormat::kSquish, 0, 9), 0},
      {"squish: the first id", Planned(BaseFormat::kSquish, sq, 5),
       Mark(BaseFormat::kSquish, 0, 10), 1},
      {"squish: deleted messages moved the index", Planned(BaseFormat::kSquish, purged, 4),
       Mark(BaseFormat::kSquish, 0, 50), 3},
      {"squish: made again", Planned(BaseFormat::kSquish, again, 3),
       Mark(BaseFormat::kSquish, 0, 50), 0,
       "the next UMSGID 4 is not past the mark 50 of the last run (the area was made again); "
       "searched whole"},
      {"squish: no next id kept", Planned(BaseFormat::kSquish, no_uid, 3),
       Mark(BaseFormat::kSquish, 0, 20), 2},
      {"squish: a base that cannot be opened now", Planned(BaseFormat::kSquish, dir + "/none", 5),
       Mark(BaseFormat::kSquish, 0, 30), 0},
      {"msg: the highest number seen", Planned(BaseFormat::kMsgDir, dir + "/m", 10),
       Mark(BaseFormat::kMsgDir, 0, 7), 7},
      {"msg: nothing new", Planned(BaseFormat::kMsgDir, dir + "/m", 10),
       Mark(BaseFormat::kMsgDir, 0, 10), 10},
      {"msg: the highest number fell", Planned(BaseFormat::kMsgDir, dir + "/m", 4),
       Mark(BaseFormat::kMsgDir, 0, 7), 0,
       "the highest message number fell from 7 to 4 since the last run; searched whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MarkReading r = ReadMark(&c.mark, c.area);
    EXPECT_EQ(r.seen, c.seen);
    EXPECT_EQ(r.rescanned, !c.note.empty());
    EXPECT_EQ(r.note, c.note);
    const MarkReading none = ReadMark(nullptr, c.area);
    EXPECT_EQ(none.seen, 0);
    EXPECT_FALSE(none.rescanned);
  }
}

TEST(BaseMarksTest, MarksMoveToTheLastPositionSeen) {
  const std::string dir = TempDir();
  const std::string sq = SquishArea(dir + "/sq", {10, 20, 30, 40, 50});
  BaseMark squish = Mark(BaseFormat::kSquish, 0, 5);
  ASSERT_TRUE(MoveMark(Planned(BaseFormat::kSquish, sq, 5), 3, &squish));
  EXPECT_EQ(squish.last_seen, 30u);
  ASSERT_TRUE(MoveMark(Planned(BaseFormat::kSquish, sq, 5), 5, &squish));
  EXPECT_EQ(squish.last_seen, 50u);
  // An empty area leaves the mark: the ids to come are past it anyway.
  ASSERT_TRUE(MoveMark(Planned(BaseFormat::kSquish, sq, 0), 0, &squish));
  EXPECT_EQ(squish.last_seen, 50u);
  // One that cannot be read now keeps its mark.
  EXPECT_FALSE(MoveMark(Planned(BaseFormat::kSquish, dir + "/none", 5), 2, &squish));
  EXPECT_EQ(squish.last_seen, 50u);

  BaseMark msg = Mark(BaseFormat::kMsgDir, 0, 2);
  ASSERT_TRUE(MoveMark(Planned(BaseFormat::kMsgDir, dir + "/m", 9), 9, &msg));
  EXPECT_EQ(msg.last_seen, 9u);

  BaseMark jam = Mark(BaseFormat::kJam, 1, 0, 1);
  ASSERT_TRUE(MoveMark(Planned(BaseFormat::kJam, dir + "/j", 9, 4), 6, &jam));
  EXPECT_EQ(jam.records, 6);
  EXPECT_EQ(jam.base_msg_num, 4u);
}

// Two runs over a Squish and a *.MSG area: the first searches both whole and keeps a mark of
// each kind; after new messages came in, the second searches only those, and one stopped in
// the Squish area moves its mark past the last message it finished.
TEST(BaseMarksTest, RunsOverASquishAndAMsgArea) {
  const std::string dir = TempDir();
  const std::string state = dir + "/marks.state";
  const std::string squish = dir + "/sq", msg_dir = dir + "/netmail";
  struct Run {
    const char* what;
    std::vector<uint32_t> squish_ids;
    int32_t msg_highest;
    int32_t starts[2], counts[2];
    int64_t finished[2];
    uint32_t squish_mark, msg_mark;  // in the state file after the run
  } runs[] = {
      {"first run: everything is new", {3, 4, 7}, 5, {1, 1}, {3, 5}, {3, 5}, 7, 5},
      // 3 purged, 8, 9 and 12 came in; the run stops before 12 and before the *.MSG area.
      {"second run: stopped", {4, 7, 8, 9, 12}, 8, {3, 6}, {3, 3}, {2, 0}, 9, 5},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    SquishArea(squish, run.squish_ids);
    AreaPlan plan;
    plan.from_list = true;
    plan.areas.push_back(
        Planned(BaseFormat::kSquish, squish, static_cast<int32_t>(run.squish_ids.size())));
    plan.areas.back().info.tag = "SU.HARDW";
    plan.areas.push_back(Planned(BaseFormat::kMsgDir, msg_dir, run.msg_highest));
    plan.areas.back().info.tag = "NETMAIL";
    for (PlannedArea& area : plan.areas) plan.positions += area.count;

    NewMarks marks(state);
    std::string format_error;
    ASSERT_TRUE(marks.Read(&format_error).ok());
    EXPECT_EQ(format_error, "");
    std::vector<std::string> notes;
    marks.Apply(&plan, false, &notes);
    EXPECT_TRUE(notes.empty());
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(plan.areas[k].start, run.starts[k]) << k;
      EXPECT_EQ(plan.areas[k].count, run.counts[k]) << k;
      EXPECT_EQ(plan.areas[k].info.new_range.mark, run.starts[k] - 1) << k;
      if (run.finished[k] > 0) marks.Finished(static_cast<int>(k), run.finished[k]);
    }
    EXPECT_EQ(plan.positions, run.counts[0] + run.counts[1]);
    ASSERT_TRUE(marks.Save(plan).ok());
    const std::string text = ReadWholeFile(state);
    EXPECT_NE(text.find("\nsquish SU.HARDW " + AbsoluteBasePath(squish) + " " +
                        std::to_string(run.squish_mark) + "\nmsg NETMAIL " +
                        AbsoluteBasePath(msg_dir) + " " + std::to_string(run.msg_mark) + "\n"),
              std::string::npos)
        << text;
  }
}

}  // namespace
