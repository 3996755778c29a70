// Every list model a view test makes, from the screens' own to the QML faces', goes under Qt's
// model tester the moment it is made: a model whose signals and rows disagree (an insert that
// the row count does not show, a move to the wrong place, data for a row that is not there)
// ends the test at once, with the tester's account of what was wrong.
#include "snapshot_list_model.h"

#include <QAbstractItemModelTester>

namespace {

void putUnderTester(vintor::SnapshotListModel &model)
{
    // A child of the model, so it goes with it.
    new QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 &model);
}

const bool watching = [] {
    vintor::SnapshotListModel::watchEveryModel(&putUnderTester);
    return true;
}();

} // namespace
