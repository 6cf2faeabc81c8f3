/*
 * Carries out the UI requests of the form models with Qt: messages, questions, file and folder
 * choices, lookups, password entry, hints, progress, modal forms, themes and program exit. A stack
 * of shown windows, each paired with its model, decides the parent of every dialog and which model
 * receives focus requests. showModal pushes a window before the form shows and pops it after. View
 * factories and the lookup runner sit in process-wide registries shared by every port.
 */
#include "ui/qt_ui_port_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPalette>
#include <QProgressDialog>
#include <QToolTip>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTranslator>
#include <QVBoxLayout>

#include "ui/generic_form_view_qt.h"

namespace ui {

namespace {

std::map<std::string, QtUiPort::ViewFactory>& viewRegistry() {
    // Function-local statics, so registering before any port exists still works.
    static std::map<std::string, QtUiPort::ViewFactory> registry;
    return registry;
}

QtUiPort::LookupRunner& lookupRunner() {
    static QtUiPort::LookupRunner runner;
    return runner;
}

// Converts with an explicit length, so the view needs no terminating null.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The ERP's texts break lines with "\r", "\n" or both; Qt wants "\n".
QString displayText(std::string_view s) {
    QString text = q(s);
    // "\r\n" must become "\n" before lone "\r" does; the other order would turn "\r\n" into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A plain lookup: the rows in a table, Enter or double-click confirms, Esc cancels.
class PlainLookupDialog : public QDialog {
public:
    PlainLookupDialog(LookupSession& lookup, QWidget* parent) : QDialog(parent), lookup_(lookup) {
        setWindowTitle(q(lookup.title()));
        auto* layout = new QVBoxLayout(this);
        table_ = new QTableWidget(this);
        layout->addWidget(table_);
        const auto columns = lookup.columns();
        const int rows = lookup.rowCount();
        table_->setColumnCount(static_cast<int>(columns.size()));
        table_->setRowCount(rows);
        QStringList titles;
        for (const auto& c : columns) titles << q(c.caption);
        table_->setHorizontalHeaderLabels(titles);
        // Every row is copied into the table up front, one item per cell, reading each value by
        // the column's field.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < static_cast<int>(columns.size()); ++c)
                table_->setItem(r, c, new QTableWidgetItem(q(lookup.value(r, columns[static_cast<std::size_t>(c)].field))));
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        // A negative focused column falls back to the first one.
        if (rows > 0) table_->setCurrentCell(0, std::max(0, lookup.focusedColumn()));
        connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
        resize(720, 420);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter or Return confirms the current row; every other key goes to QDialog, which rejects
        // on Esc.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && table_->currentRow() >= 0) {
            choose(table_->currentRow());
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    void choose(int row) {
        // The lookup is told the row before the dialog closes as accepted.
        lookup_.confirm(row);
        accept();
    }
    LookupSession& lookup_;
    QTableWidget* table_ = nullptr;
};

}  // namespace

QtUiPort::QtUiPort() = default;
QtUiPort::~QtUiPort() = default;

void QtUiPort::installTranslations() {
    static QTranslator* translator = nullptr;
    // Installs once per process; the translator is parented to the application.
    if (translator) return;
    translator = new QTranslator(qApp);
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Loads Qt's own pt_BR texts for its standard dialogs from Qt's translation folder; the
    // Brazilian default locale is set even when none is found.
    if (translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    QLocale::setDefault(brazil);
}

QWidget* QtUiPort::parentWindow() const {
    // The most recently pushed window that still exists parents new dialogs; with none, the active
    // window does.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (it->window) return it->window;
    return QApplication::activeWindow();
}

void QtUiPort::pushWindow(QWidget* window, FormModel* model) { windows_.push_back({window, model}); }

void QtUiPort::popWindow(QWidget* window) {
    // Removes only the first entry for that window.
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it->window == window) {
            windows_.erase(it);
            return;
        }
}

void QtUiPort::message(MessageKind kind, std::string_view title, std::string_view text) {
    // Any kind other than Error or Warning shows as information.
    const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    QMessageBox box(icon, q(title), displayText(text), QMessageBox::Ok, parentWindow());
    box.exec();
}

bool QtUiPort::question(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::Question, q(title), displayText(text), QMessageBox::Yes | QMessageBox::No,
                    parentWindow());
    box.setDefaultButton(QMessageBox::Yes);
    // Yes is the default button, and any other result, such as closing the box, counts as No.
    return box.exec() == QMessageBox::Yes;
}

QString QtUiPort::qtFilter(std::string_view filter) {
    // Pairs of description|pattern, as the ERP's dialogs write them.
    const QStringList parts = q(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    // Text with no description|pattern pair is passed to Qt as it came.
    if (filters.isEmpty()) return q(filter);
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtUiPort::chooseFile(std::string_view title, std::string_view startFolder,
                                                std::string_view filter) {
    const QString file = QFileDialog::getOpenFileName(parentWindow(), q(title), q(startFolder), qtFilter(filter));
    // Qt returns an empty name on cancel, which becomes nullopt.
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

std::optional<std::string> QtUiPort::chooseFolder(std::string_view title, std::string_view startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(parentWindow(), q(title), q(startFolder));
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

bool QtUiPort::runLookup(LookupSession& lookup) {
    // A registered runner takes precedence over the plain table dialog.
    if (lookupRunner()) return lookupRunner()(lookup, *this, parentWindow());
    return runPlainLookup(lookup, parentWindow());
}

bool QtUiPort::runPlainLookup(LookupSession& lookup, QWidget* parent) {
    PlainLookupDialog dialog(lookup, parent);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<std::string> QtUiPort::askPassword(std::string_view title, std::string_view prompt) {
    bool ok = false;
    const QString typed =
        QInputDialog::getText(parentWindow(), q(title), q(prompt), QLineEdit::Password, QString(), &ok);
    // Only a cancelled dialog gives nullopt; confirming an empty box gives an empty string.
    if (!ok) return std::nullopt;
    return typed.toStdString();
}

void QtUiPort::setFocus(std::string_view control) {
    // The focus request goes to the model of the topmost entry that has both a window and a model.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (it->window && it->model) {
            it->model->setFocus(control);
            return;
        }
}

void QtUiPort::showModal(FormModel& form) {
    QDialog* dialog = nullptr;
    auto& registry = viewRegistry();
    // A registered non-empty factory for the form's class builds its view; otherwise the generic
    // one-row-per-control dialog is used.
    if (auto it = registry.find(form.className()); it != registry.end() && it->second)
        dialog = it->second(form, *this, parentWindow());
    else
        dialog = new GenericFormView(form, *this, parentWindow());
    // The dialog is pushed before the form shows, so that parentWindow and setFocus already see it
    // while the form runs.
    pushWindow(dialog, &form);
    form.show();
    // A form that closed itself while showing never enters the dialog's loop.
    if (!form.closed()) dialog->exec();
    popWindow(dialog);
    delete dialog;
}

void QtUiPort::balloonHint(std::string_view control, std::string_view text, int milliseconds) {
    QWidget* top = parentWindow();
    // The control is looked up by object name under the top window, falling back to the window
    // itself.
    QWidget* at = top ? top->findChild<QWidget*>(QString::fromUtf8(control.data(), static_cast<int>(control.size())))
                      : nullptr;
    if (!at) at = top;
    // The hint appears at the widget's bottom-left corner, at the screen origin when there is no
    // window.
    const QPoint where = at ? at->mapToGlobal(QPoint(0, at->height())) : QPoint();
    QToolTip::showText(where, QString::fromUtf8(text.data(), static_cast<int>(text.size())), at, QRect(),
                       milliseconds);
}

bool QtUiPort::progress(std::string_view title, int done, int total) {
    auto* dialog = qobject_cast<QProgressDialog*>(progress_.data());
    if (!dialog) {
        // A call that is already complete with no dialog open shows nothing.
        if (done >= total) return true;
        dialog = new QProgressDialog(QString::fromUtf8(title.data(), static_cast<int>(title.size())),
                                     QStringLiteral("Cancelar"), 0, total, parentWindow());
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        // The one dialog is kept across calls, so later calls update it instead of opening
        // another.
        progress_ = dialog;
    }
    dialog->setMaximum(total);
    dialog->setValue(done);
    // Example: done 3, total 10 adds the line "3 de 10 arquivos" under the title.
    dialog->setLabelText(QString::fromUtf8(title.data(), static_cast<int>(title.size())) +
                         QStringLiteral("\n%1 de %2 arquivos").arg(done).arg(total));
    // Pending events are processed so that a click on Cancel is seen by wasCanceled.
    QCoreApplication::processEvents();
    const bool cancelled = dialog->wasCanceled();
    // On completion or cancel the dialog is closed and forgotten, so the next call starts a new
    // one.
    if (done >= total || cancelled) {
        dialog->hide();
        dialog->deleteLater();
        progress_.clear();
    }
    return !cancelled;
}

void QtUiPort::applyTheme(std::string_view themeName) {
    theme_ = std::string(themeName);
    // The name is kept even when no application exists yet; the look is applied only when one
    // does.
    if (qApp) applyLook(lookForTheme(themeName));
}

void QtUiPort::registerView(const std::string& className, ViewFactory factory) {
    // A later registration for the same class name replaces the earlier one.
    viewRegistry()[className] = std::move(factory);
}

void QtUiPort::setLookupRunner(LookupRunner runner) { lookupRunner() = std::move(runner); }

void QtUiPort::endProgram(int status) {
    exitStatus_ = status;
    // Each open dialog is rejected from the top down so that nested exec loops return before the
    // application exits.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (auto* dialog = qobject_cast<QDialog*>(it->window.data())) dialog->reject();
    QCoreApplication::exit(status);
}

void applyLook(Look look) {
    // Every look uses the Fusion style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    switch (look) {
    // Dark sets every role it needs, including the disabled colours.
    case Look::Dark:
        p.setColor(QPalette::Window, QColor(45, 45, 48));
        p.setColor(QPalette::WindowText, QColor(235, 235, 235));
        p.setColor(QPalette::Base, QColor(30, 30, 32));
        p.setColor(QPalette::AlternateBase, QColor(52, 52, 56));
        p.setColor(QPalette::Text, QColor(235, 235, 235));
        p.setColor(QPalette::Button, QColor(58, 58, 62));
        p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        p.setColor(QPalette::Highlight, QColor(230, 140, 30));
        p.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
        p.setColor(QPalette::ToolTipBase, QColor(58, 58, 62));
        p.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        // Hints in empty boxes (the grids' filter row): the light palette's grey would be dark
        // grey on black here.
        p.setColor(QPalette::PlaceholderText, QColor(165, 165, 170));
        break;
    // Blue and Silver change a few roles of a default palette and keep the rest.
    case Look::Blue:
        p.setColor(QPalette::Window, QColor(214, 227, 242));
        p.setColor(QPalette::Button, QColor(196, 215, 238));
        p.setColor(QPalette::AlternateBase, QColor(232, 240, 250));
        p.setColor(QPalette::Highlight, QColor(51, 102, 170));
        break;
    case Look::Silver:
        p.setColor(QPalette::Window, QColor(226, 228, 232));
        p.setColor(QPalette::Button, QColor(214, 217, 222));
        p.setColor(QPalette::AlternateBase, QColor(240, 241, 243));
        p.setColor(QPalette::Highlight, QColor(110, 120, 135));
        break;
    case Look::Light:
        // Light takes the style's own standard palette.
        p = QApplication::style()->standardPalette();
        break;
    }
    QApplication::setPalette(p);
}

}  // namespace ui
