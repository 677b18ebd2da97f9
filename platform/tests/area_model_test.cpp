// The grid model over a work area, against the order itself: rows read lazily, marked records red,
// the row of a record after another workstation added records, past the end, and storage faults.
#include "platform/grid/area_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <cstdio>
#include <map>

#include "platform/testing/widget_checks.h"
#include "runtime/dbf/table.h"
#include "runtime/os/testing/memory_file_system.h"
#include "runtime/rdd/workarea.h"

namespace quiln::platform {
namespace {

std::string code(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "K%04d", n);
  return text;
}

class AreaModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::application();
    dbf::TableOptions o;
    o.fileSystem = &fs;
    ASSERT_TRUE(dbf::Table::create("/site/T.DBF", {{"K", 'C', 5, 0}}, o).ok());
    rdd::Workspace setup{&fs};
    ASSERT_TRUE(setup.area(1).use("/site/T.DBF"));
    ASSERT_TRUE(setup.area(1).createIndex("/site/T.NTX", "K"));
    ASSERT_TRUE(setup.area(1).close());
    for (rdd::Workspace* ws : {&mine, &other}) {
      ASSERT_TRUE(ws->area(1).use("/site/T.DBF"));
      ASSERT_TRUE(ws->area(1).openIndex("/site/T.NTX"));
    }
  }
  // Records added by the other workstation; every seventh marked for deletion.
  void add(int n) {
    rdd::WorkArea& a = other.area(1);
    ASSERT_TRUE(a.append());
    ASSERT_TRUE(a.put("K", dbf::Value::character(code(n))));
    if (n % 7 == 0) {
      ASSERT_TRUE(a.setDeleted(true));
    }
    ASSERT_TRUE(a.unlockAll());
    keys[code(n)] = *a.recordCount();
  }
  std::unique_ptr<AreaModel> model(AreaModel::Rows rows = AreaModel::Rows::Table) {
    std::vector<AreaColumn> columns = {{QStringLiteral("code"), 100, Qt::AlignLeft | Qt::AlignVCenter,
                                        [](rdd::WorkArea& a) { return QString::fromLatin1(a.get("K").value().text); }}};
    return std::make_unique<AreaModel>(
        mine.area(1), columns, [this](const Status& s, const std::string&) { faults.push_back(s); }, rows);
  }
  // The row of each sampled key, both ways, against its place among the sorted keys.
  void expectRows(AreaModel& m, const char* when) {
    ASSERT_EQ(m.rowCount(), int(keys.size())) << when;
    int row = 0;
    for (const auto& [key, recno] : keys) {
      if (row % 97 == 0 || row + 1 == int(keys.size())) {
        EXPECT_EQ(m.index(row, 0).data().toString().toStdString(), key) << when;
        EXPECT_EQ(m.rowOf(recno), row) << when << " " << key;
      }
      ++row;
    }
  }

  os::MemoryFileSystem fs;
  rdd::Workspace mine{&fs}, other{&fs};
  std::map<std::string, uint32_t> keys;
  std::vector<Status> faults;
};

TEST_F(AreaModelTest, RowsInIndexOrderWithMarkedRecordsRedAndTheAreaLeftAlone) {
  for (int i = 0; i < 1500; ++i) add((i * 733) % 1500);
  rdd::WorkArea& a = mine.area(1);
  ASSERT_TRUE(a.goTo(keys[code(20)]));
  auto m = model();
  QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
  expectRows(*m, "opened");
  for (int row : {0, 7, 8, 1498, 1499}) {
    const QColor colour = m->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color();
    EXPECT_EQ(colour, row % 7 == 0 ? QColor(Qt::red) : QColor(Qt::black)) << row;
  }
  EXPECT_EQ(a.recno(), keys[code(20)]) << "reading rows leaves the record alone";
  EXPECT_EQ(m->rowOfCurrent(), 20);
  ASSERT_TRUE(m->moveTo(1234));
  EXPECT_EQ(a.get("K").value().text, code(1234));
  EXPECT_TRUE(faults.empty());
}

TEST_F(AreaModelTest, TheRowOfARecordAfterAnotherWorkstationAddedRecords) {
  for (int i = 0; i < 800; ++i) add(i * 2 + 1);
  auto m = model();
  expectRows(*m, "opened");
  add(3000);  // at the end
  m->reload();
  expectRows(*m, "added at the end");
  for (int n : {0, 800, 1598}) add(n);  // among the others
  m->reload();
  expectRows(*m, "added among the others");
  EXPECT_TRUE(faults.empty());
}

TEST_F(AreaModelTest, NoRowPastTheEndOrOutsideTheScope) {
  for (int n : {5, 1, 12, 11, 10, 2}) add(n);
  auto m = model();
  const int rows = m->rowCount();
  EXPECT_FALSE(m->index(rows, 0).data().isValid());
  EXPECT_EQ(m->recnoAt(rows), 0u);
  EXPECT_FALSE(m->moveTo(rows));
  EXPECT_EQ(m->rowOf(99), -1);
  ASSERT_TRUE(mine.area(1).setScope("K001"));
  auto scoped = model(AreaModel::Rows::Scope);
  ASSERT_EQ(scoped->rowCount(), 3);
  EXPECT_EQ(scoped->index(2, 0).data().toString(), QStringLiteral("K0012"));
  EXPECT_EQ(scoped->rowOf(keys[code(11)]), 1);
  EXPECT_EQ(scoped->rowOf(keys[code(5)]), -1);
  EXPECT_TRUE(faults.empty());
}

TEST_F(AreaModelTest, AnIndexThatCannotBeReadIsReportedOnceUntilReloaded) {
  for (int i = 0; i < 50; ++i) add(i);
  auto m = model();
  const std::string good = *fs.contents("/site/T.NTX");
  std::string bad = good;
  bad[2] = char(bad[2] + 1);  // another writer's header, whose root lies past the end of the file
  bad[5] = bad[6] = char(0x7f);
  fs.setContents("/site/T.NTX", bad);
  EXPECT_FALSE(m->index(3, 0).data().isValid());
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_FALSE(faults[0].ok());
  EXPECT_FALSE(m->index(4, 0).data().isValid());
  EXPECT_EQ(m->rowOf(keys[code(9)]), -1);
  EXPECT_EQ(faults.size(), 1u) << "not again for every cell painted";
  bad = good;
  bad[2] = char(bad[2] + 2);
  fs.setContents("/site/T.NTX", bad);
  m->reload();
  EXPECT_EQ(m->index(4, 0).data().toString(), QStringLiteral("K0004"));
  EXPECT_EQ(faults.size(), 1u);
}

}  // namespace
}  // namespace quiln::platform
