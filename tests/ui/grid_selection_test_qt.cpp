// A screen's grid on Qt, offscreen: the rows the person selects (Shift+arrows, Ctrl+click,
// Ctrl+A) reach the model's selection, and the row the grid shows as current is the model's
// current row even when the grid made it current by itself (shown, filled, focused).
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"
#include "ui/filter_grid_qt.h"
#include "ui/form_binder_qt.h"
#include "ui/qt_ui_port_qt.h"

namespace {

// A window with a grid of five rows and a button that notes the rows it would act on.
class GridForm : public ui::FormModel {
public:
    explicit GridForm(ui::UiPort& port, bool multiSelect) : ui::FormModel(port, "TfrmGrade", "Grade") {
        ui::Control& grid = addControl("cxGrid", ui::ControlKind::Grid);
        grid.columns = {{"Número", "NUMERO"}, {"Nome", "NOME"}};
        grid.multiSelect = multiSelect;
        addControl("btnAgir", ui::ControlKind::Button, "&Agir");
        for (int n = 1; n <= 5; ++n) source.rows.push_back({std::to_string(n), "LINHA " + std::to_string(n)});
        gridRows("cxGrid").setWholeResult(true);
        gridRows("cxGrid").setSource(&source);
        onClick("btnAgir", [this] { actedOn = gridSelectedSourceRows("cxGrid"); });
        onChange("cxGrid", [this] { ++rowMoves; });
    }
    std::vector<int> selection() const { return gridSelection("cxGrid"); }
    int current() const { return control("cxGrid").itemIndex; }

    ui::VectorGridSource source;
    std::vector<int> actedOn{-99};
    int rowMoves = 0;
};

struct Window {
    explicit Window(GridForm& form) {
        auto* layout = new QVBoxLayout(&dialog);
        grid = new ui::FilterGrid(&dialog);
        grid->setColumns({{QStringLiteral("Número"), 0}, {QStringLiteral("Nome"), 0}});
        grid->setRows(&form.gridRows("cxGrid"));
        grid->setWholeResult(true);  // makes the first row current, as the screens' grids do
        layout->addWidget(grid);
        button = new QPushButton(&dialog);
        layout->addWidget(button);
        binder = new ui::FormBinder(form, port, &dialog);
        binder->bind("cxGrid", grid->view());
        binder->bind("btnAgir", button);
        binder->sync();
        dialog.resize(500, 300);
        dialog.show();
        dialog.activateWindow();
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTableView* view = grid->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(view->model()->index(row, 0)).center());
    }

    ui::QtUiPort port;
    QDialog dialog;
    ui::FilterGrid* grid = nullptr;
    QPushButton* button = nullptr;
    ui::FormBinder* binder = nullptr;
};

TEST(GridSelectionQt, ShiftArrowsCtrlClickAndCtrlAReachTheModel) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    GridForm form(port, true);
    Window w(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.dialog));
    QTableView* view = w.grid->view();
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);

    w.click(1);
    EXPECT_EQ(form.current(), 1);
    EXPECT_EQ(form.selection(), (std::vector<int>{1}));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(form.current(), 3);
    EXPECT_EQ(form.selection(), (std::vector<int>{1, 2, 3}));
    // Ctrl+click adds a row, and again takes it away; the current row follows the click.
    w.click(0, Qt::ControlModifier);
    EXPECT_EQ(form.selection(), (std::vector<int>{0, 1, 2, 3}));
    w.click(2, Qt::ControlModifier);
    EXPECT_EQ(form.selection(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(form.current(), 2);
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(form.actedOn, (std::vector<int>{0, 1, 3}));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.selection(), (std::vector<int>{0, 1, 2, 3, 4}));
    // A plain arrow leaves one row selected.
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(form.current(), 1);
    EXPECT_EQ(form.selection(), (std::vector<int>{1}));
    // The rows read again: the selection is forgotten on both sides.
    form.selectRows("cxGrid", {0, 4});
    form.gridRows("cxGrid").reload();
    form.changed("cxGrid");
    w.grid->refresh();
    EXPECT_EQ(form.selection().size(), 1u);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
}

TEST(GridSelectionQt, AGridOfOneRowAtATimeStaysSo) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    GridForm form(port, false);
    Window w(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.dialog));
    EXPECT_EQ(w.grid->view()->selectionMode(), QAbstractItemView::SingleSelection);
    w.click(1);
    QTest::keyClick(w.grid->view(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(form.current(), 2);
    EXPECT_EQ(form.selection(), (std::vector<int>{2}));
}

// The grid shows its first row as current from the moment it is shown: a button pressed then,
// or the grid taken with the keyboard, acts on that row, as the clerk sees it.
TEST(GridSelectionQt, TheRowTheGridShowsAsCurrentIsTheModels) {
    fixture::portugueseQtApp();
    ui::QtUiPort port;
    for (const bool focusFirst : {false, true}) {
        SCOPED_TRACE(focusFirst ? "grid focused first" : "button at once");
        GridForm form(port, true);
        Window w(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.dialog));
        QTableView* view = w.grid->view();
        ASSERT_TRUE(view->currentIndex().isValid());
        if (focusFirst) {
            view->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(fixture::waitFor([&] { return view->hasFocus(); }));
        }
        EXPECT_EQ(form.current(), view->currentIndex().row());
        QTest::mouseClick(w.button, Qt::LeftButton);
        EXPECT_EQ(form.actedOn, (std::vector<int>{0}));
        // A click on that same row moves nothing and keeps it.
        w.click(0);
        EXPECT_EQ(form.current(), 0);
    }
}

}  // namespace
