/*
 * Registers the document classes before the first test runs, and lists a data table's rows as text
 * so that tests can compare whole tables.
 */
#include "DocumentTestUtil.h"

namespace {

// The program registers the document classes once at start-up; so do the tests.
class TDocumentClassesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { RegisterBDXDocumentClasses(); }
};

// GoogleTest takes ownership of the environment and deletes it itself, so it must not be deleted
// here.
[[maybe_unused]] ::testing::Environment *const documentClasses =
    ::testing::AddGlobalTestEnvironment(new TDocumentClassesEnvironment);

} // namespace

namespace doctest {

QList<QStringList> AllRows(TDADataTable *ATable)
{
    QList<QStringList> rows;
    for (int recId : ATable->RecIDs(rsAllRows)) {
        const TDARowReadGuard guard = TDARowReadGuard::ByRecID(*ATable, recId);
        QStringList row;
        for (const TDAField *field : ATable->Fields())
            if (field->IsDataField())
                row << DumpValue(field->DataType(), field->AsVariant());
        rows << row;
    }
    return rows;
}

} // namespace doctest
