#include "ui/form_binder_qt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::optional<Key> keyOf(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Escape: return Key::Esc;
    case Qt::Key_F1: return Key::F1;
    case Qt::Key_F2: return Key::F2;
    case Qt::Key_F3: return Key::F3;
    case Qt::Key_F4: return Key::F4;
    case Qt::Key_F5: return Key::F5;
    case Qt::Key_F6: return Key::F6;
    case Qt::Key_F7: return Key::F7;
    case Qt::Key_F8: return Key::F8;
    case Qt::Key_F9: return Key::F9;
    case Qt::Key_F10: return Key::F10;
    case Qt::Key_F11: return Key::F11;
    case Qt::Key_F12: return Key::F12;
    case Qt::Key_Plus:
        if (e->modifiers() & Qt::KeypadModifier) return Key::Plus;
        break;
    case Qt::Key_Minus:
        if (e->modifiers() & Qt::KeypadModifier) return Key::Minus;
        break;
    default: break;
    }
    return std::nullopt;
}

// The rows of a table's selection, ascending.
std::vector<int> selectedRows(const QTableView* table) {
    std::vector<int> rows;
    if (!table->selectionModel()) return rows;
    for (const QItemSelectionRange& range : table->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

QString qtCaption(const std::string& caption) { return q(caption); }

FormBinder::FormBinder(FormModel& model, QtUiPort& port, QWidget* window)
    : QObject(window), model_(model), port_(port), window_(window) {
    window->setWindowTitle(q(model.caption()));
    window->installEventFilter(this);
    model_.setObserver([this](std::string_view) {
        if (!syncing_) sync();
    });
    // The screen's timers tick on the window's clock while it is open.
    for (const std::string& name : model_.timerNames()) {
        auto* timer = new QTimer(this);
        timer->setInterval(model_.timerInterval(name));
        connect(timer, &QTimer::timeout, this, [this, name] {
            if (model_.timerEnabled(name) && !model_.closed()) guard([&] { model_.fireTimer(name); });
        });
        timer->start();
    }
}

FormBinder::~FormBinder() { model_.setObserver({}); }

void FormBinder::bind(const std::string& control, QWidget* widget) {
    widgets_[control] = widget;
    widget->setObjectName(q(control));
    widget->installEventFilter(this);
    const Control& c = model_.control(control);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, control] { guard([&] { model_.press(control); }); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (c.kind == ControlKind::SearchEdit) {
            QAction* search = edit->addAction(edit->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                              QLineEdit::TrailingPosition);
            connect(search, &QAction::triggered, this, [this, control] { guard([&] { model_.press(control); }); });
        }
        connect(edit, &QLineEdit::textEdited, this, [this, control, edit](const QString& text) {
            guard([&] { model_.typeText(control, text.toStdString()); });
            const QString kept = q(model_.text(control));
            if (edit->text() != kept) edit->setText(kept);
        });
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        connect(check, &QCheckBox::clicked, this, [this, control](bool on) { guard([&] { model_.check(control, on); }); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (const std::string& item : c.items) combo->addItem(q(item));
        connect(combo, &QComboBox::activated, this, [this, control](int index) {
            const Control& cc = model_.control(control);
            if (index >= 0 && index < static_cast<int>(cc.items.size()))
                guard([&] { model_.choose(control, cc.items[static_cast<std::size_t>(index)]); });
        });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        connect(tabs, &QTabWidget::currentChanged, this, [this, control](int index) {
            if (!syncing_) guard([&] { model_.setItemIndex(control, index); });
        });
    } else if (auto* table = qobject_cast<QTableView*>(widget)) {
        // Several rows: Ctrl and Shift with a click or the arrows, Ctrl+A (Qt's own extended
        // selection); the model hears of every change of it.
        if (c.multiSelect) table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The person moving the current row (reloads of the grid move it too: those are not
        // the person's, and happen while the grid has no focus).
        if (table->selectionModel()) {
            connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this, control, table](const QModelIndex& current) {
                        if (syncing_ || !current.isValid()) return;
                        if (!table->hasFocus()) {
                            adoptCurrentRow(control, table);
                            return;
                        }
                        if (model_.control(control).itemIndex == current.row()) return;
                        guard([&] {
                            focusQuietly(control);
                            model_.row(current.row() + 1);
                            // Qt may have changed the selection before the current row.
                            if (model_.control(control).multiSelect) model_.selectRows(control, selectedRows(table));
                        });
                    });
            if (c.multiSelect)
                connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, control, table] {
                    if (syncing_) return;
                    std::vector<int> rows = selectedRows(table);
                    const Control& grid = model_.control(control);
                    if (grid.rows && grid.selectionGeneration == grid.rows->generation() && grid.selectedRows == rows)
                        return;
                    // Without mirroring: Qt tells of the selection before it tells of the current
                    // row it moved, and the model's old row must not be put back meanwhile.
                    syncing_ = true;
                    try {
                        model_.selectRows(control, std::move(rows));
                    } catch (const ControlError&) {
                        // A grid disabled meanwhile: nothing is selected there.
                    }
                    syncing_ = false;
                });
        }
        connect(table, &QTableView::doubleClicked, this, [this, control](const QModelIndex& index) {
            guard([&] {
                focusQuietly(control);
                model_.row(index.row() + 1);
                model_.press(control);
            });
        });
    }
}

QWidget* FormBinder::widget(const std::string& control) const {
    auto it = widgets_.find(control);
    return it == widgets_.end() ? nullptr : it->second.data();
}

std::string FormBinder::nameOf(QObject* object) const {
    for (const auto& [name, w] : widgets_)
        if (w.data() == object) return name;
    return {};
}

void FormBinder::guard(const std::function<void()>& call) {
    try {
        call();
    } catch (const EndProgram& end) {
        port_.endProgram(end.status);
        return;
    } catch (const ControlError&) {
        // A disabled control that still got an event (a queued click): nothing to do.
    } catch (const std::exception& e) {
        port_.message(MessageKind::Error, kAppTitle, e.what());
    }
    sync();
    if (model_.closed() && window_) {
        if (auto* dialog = qobject_cast<QDialog*>(window_.data())) dialog->done(QDialog::Accepted);
        else window_->close();
    }
}

void FormBinder::sync() {
    if (syncing_) return;
    syncing_ = true;
    if (window_) window_->setWindowTitle(q(model_.caption()));
    for (const auto& [name, w] : widgets_) {
        if (!w) continue;
        const Control& c = model_.control(name);
        w->setVisible(c.visible);
        w->setEnabled(c.enabled);
        if (!c.hint.empty()) w->setToolTip(q(c.hint));
        if (auto* button = qobject_cast<QPushButton*>(w.data())) {
            button->setText(qtCaption(c.caption));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w.data())) {
            if (edit->text() != q(c.text)) edit->setText(q(c.text));
            edit->setReadOnly(c.readOnly);
            if (c.maxLength > 0) edit->setMaxLength(c.maxLength);
            if (!c.tabStop) edit->setFocusPolicy(Qt::ClickFocus);
        } else if (auto* label = qobject_cast<QLabel*>(w.data())) {
            label->setText(q(c.text.empty() ? c.caption : c.text));
        } else if (auto* check = qobject_cast<QCheckBox*>(w.data())) {
            check->setText(qtCaption(c.caption));
            check->setChecked(c.checked);
        } else if (auto* combo = qobject_cast<QComboBox*>(w.data())) {
            combo->setCurrentIndex(c.itemIndex);
        } else if (auto* group = qobject_cast<QGroupBox*>(w.data())) {
            group->setTitle(q(c.caption));
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w.data())) {
            if (c.itemIndex >= 0 && c.itemIndex < tabs->count()) tabs->setCurrentIndex(c.itemIndex);
        } else if (auto* table = qobject_cast<QTableWidget*>(w.data())) {
            if (c.itemIndex >= 0 && c.itemIndex < table->rowCount() && table->currentRow() != c.itemIndex)
                table->setCurrentCell(c.itemIndex, std::max(0, table->currentColumn()));
        } else if (auto* view = qobject_cast<QTableView*>(w.data())) {
            const QModelIndex current = view->currentIndex();
            // The model's row alone (QAbstractItemView::setCurrentIndex would read the keys
            // held down as Ctrl or Shift with a click).
            if (view->model() && view->selectionModel() && c.itemIndex >= 0 && c.itemIndex < view->model()->rowCount() &&
                (!current.isValid() || current.row() != c.itemIndex))
                view->selectionModel()->setCurrentIndex(
                    view->model()->index(c.itemIndex, std::max(0, current.column())),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w.data())) {
            if (memo->toPlainText() != q(c.text)) memo->setPlainText(q(c.text));
        }
    }
    if (model_.focused() != lastFocus_) {
        lastFocus_ = model_.focused();
        if (QWidget* w = widget(lastFocus_); w && w->isEnabled()) w->setFocus(Qt::OtherFocusReason);
    }
    syncing_ = false;
    if (afterSync) afterSync();
    // What afterSync showed may have made a row current (a grid shown again picks its first).
    for (const auto& [name, w] : widgets_)
        if (auto* table = qobject_cast<QTableView*>(w.data())) adoptCurrentRow(name, table);
}

void FormBinder::focusQuietly(const std::string& control) {
    // Mirroring now would put the model's old row back on the grid under the person's click
    // (with Ctrl held, Qt would even take it as a toggle of that row).
    const bool was = syncing_;
    syncing_ = true;
    model_.setFocus(control);
    syncing_ = was;
}

void FormBinder::adoptCurrentRow(const std::string& control, QTableView* table) {
    // The row the grid shows as current is the one a handler acts on: a grid that makes its
    // first row current as it is filled or shown (not the person's doing) tells the model,
    // which had none. A model with a row of its own keeps it; sync shows it again.
    if (syncing_ || !table->model()) return;
    const QModelIndex current = table->currentIndex();
    const Control& c = model_.control(control);
    const int rows = table->model()->rowCount();
    if (!current.isValid() || (c.itemIndex >= 0 && c.itemIndex < rows)) return;
    syncing_ = true;  // the view already shows it
    model_.setItemIndex(control, current.row());
    syncing_ = false;
}

bool FormBinder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && window_) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const auto key = keyOf(keyEvent);
        // The window previews keys: take each once, where it is first seen.
        // The window previews keys: a bound control takes its key before the control itself
        // (and it goes no further); the window takes the keys of controls that are not bound.
        const std::string bound = nameOf(watched);
        if (key && (!bound.empty() || watched == window_.data())) {
            QWidget* focus = QApplication::focusWidget();
            const std::string control = bound.empty() ? nameOf(focus) : bound;
            QWidget* target = bound.empty() ? focus : static_cast<QWidget*>(watched);
            // Enter presses the focused button, as on the ERP's screens (a button that is not
            // a dialog's default takes only Space by itself).
            if (auto* button = qobject_cast<QPushButton*>(target); button && *key == Key::Enter) {
                if (button->isEnabled()) button->click();
                event->accept();
                return true;
            }
            if (!control.empty()) lastFocus_ = control, model_.setFocus(control);
            guard([&] { model_.key(*key, control.empty() ? std::string_view() : std::string_view(control)); });
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        const std::string control = nameOf(watched);
        if (!control.empty() && !syncing_) {
            lastFocus_ = control;
            model_.setFocus(control);
        }
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const std::string control = nameOf(watched);
        // A dialog or popup taking the focus is not the person leaving the box.
        if (!control.empty() && !syncing_ && !model_.closed() && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            const Control& c = model_.control(control);
            // The control taking the focus (Qt names it before the old one hears of it).
            const std::string next = nameOf(QApplication::focusWidget());
            const bool checks = next.empty() || model_.control(next).causesValidation;
            if (checks && (c.kind == ControlKind::Edit || c.kind == ControlKind::SearchEdit ||
                           c.kind == ControlKind::DateEdit) && model_.usable(control)) {
                const unsigned requestsBefore = model_.focusRequests();
                guard([&] { model_.leave(control); });
                // The exit handler asked for the focus back on the box (its message is about
                // it): Qt is still moving the focus on, so take it back once that is done, for
                // Tab and a click as for Enter.
                if (model_.focusRequests() != requestsBefore && model_.focused() == control && !model_.closed())
                    if (QWidget* box = widget(control))
                        QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
            }
        }
    } else if (event->type() == QEvent::Close && watched == window_.data()) {
        if (!model_.closed()) {
            guard([&] { model_.close(); });
            if (!model_.closed()) {
                event->ignore();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
