/*
 * Builds the Qt dialogs for the portal import form and the retrieval form, and registers them with
 * the Qt port by class name. Each view creates its widgets and binds them by control name to its
 * model through a FormBinder. It sets afterSync for what the binder does not cover: the checked
 * radio, the browser views, the captcha picture and the progress bar. It then calls sync once, so
 * the first paint already shows the model's state. Each user action and browser callback runs
 * inside binder guard, so an exception is shown as an error and does not escape into Qt.
 */
#include "portal/portal_views_qt.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "portal/importacao_site_model.h"
#include "portal/recupera_xml_model.h"
#include "ui/form_binder_qt.h"
#include "ui/qt_ui_port_qt.h"

#ifdef NOTADESK_WITH_WEBENGINE
#include <QWebEngineView>

#include "portal/webengine_browser_qt.h"
#endif

namespace portal {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The label's text is the control's label field, and the widget is owned by parent.
QLabel* labelFor(const ui::FormModel& model, const char* control, QWidget* parent) {
    return new QLabel(q(model.control(control).label), parent);
}

// The browser's completions reach the model through the binder, so a window that a completion
// closed (a hand-over) closes on the screen too and an error escaping it is shown.
void routeCompletions(Browser& browser, ui::FormBinder& binder) {
    // The handler already set is copied before it is replaced, so the wrapper calls the model's
    // own handler. This means the model must have set its handlers before this runs. The binder is
    // captured by reference.
    auto completion = browser.onDocumentComplete;
    browser.onDocumentComplete = [&binder, completion] {
        if (completion) binder.guard(completion);
    };
    auto progress = browser.onProgress;
    // The progress handler is wrapped the same way, so a handler that closes the window or throws
    // goes through the binder as well.
    browser.onProgress = [&binder, progress](int done, int maximum) {
        if (progress) binder.guard([&] { progress(done, maximum); });
    };
}

class ImportacaoSiteView : public QDialog {
public:
    // Builds a key row, the import-type radio group, an empty browser area and the four buttons.
    // Every widget is bound before sync runs.
    ImportacaoSiteView(TfrmImportacaoSITE& model, ui::QtUiPort& port, QWidget* parent) : QDialog(parent), model_(model) {
        // The binder is a child of the dialog, so Qt deletes it with the dialog.
        binder_ = new ui::FormBinder(model, port, this);
        auto* layout = new QVBoxLayout(this);
        auto* keyRow = new QHBoxLayout;
        auto* key = new QLineEdit(this);
        keyRow->addWidget(labelFor(model, TfrmImportacaoSITE::kEdtTXML, this));
        keyRow->addWidget(key, 1);
        layout->addLayout(keyRow);

        auto* group = new QGroupBox(q(model.control(TfrmImportacaoSITE::kRgTipoImportacao).caption), this);
        auto* groupLayout = new QHBoxLayout(group);
        radios_ = new QButtonGroup(this);
        const auto& items = model.control(TfrmImportacaoSITE::kRgTipoImportacao).items;
        // Each item becomes a radio button whose id is its index. A click's id therefore maps back
        // through items.at(id), and the model's itemIndex maps to button(itemIndex).
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto* radio = new QRadioButton(q(items[i]), group);
            radios_->addButton(radio, static_cast<int>(i));
            groupLayout->addWidget(radio);
        }
        // The model is told the chosen item's text, not its index. This runs inside guard, so an
        // error raised by choose is shown.
        connect(radios_, &QButtonGroup::idClicked, this, [this](int id) {
            binder_->guard([&] {
                model_.choose(TfrmImportacaoSITE::kRgTipoImportacao,
                              model_.control(TfrmImportacaoSITE::kRgTipoImportacao).items.at(id));
            });
        });
        layout->addWidget(group);

        // The browser area takes the stretch and starts empty. The web views are added in
        // afterSync once the model has browsers to show.
        browserArea_ = new QVBoxLayout;
        layout->addLayout(browserArea_, 1);

        auto* buttons = new QHBoxLayout;
        auto* importar = new QPushButton(this);
        auto* fechar = new QPushButton(this);
        auto* consultar = new QPushButton(this);
        auto* recupera = new QPushButton(this);
        // Consultar and the XML-retrieval button sit on the left, and Importar and Fechar sit on
        // the right after the stretch.
        buttons->addWidget(consultar);
        buttons->addWidget(recupera);
        buttons->addStretch();
        buttons->addWidget(importar);
        buttons->addWidget(fechar);
        layout->addLayout(buttons);

        binder_->bind(TfrmImportacaoSITE::kEdtTXML, key);
        binder_->bind(TfrmImportacaoSITE::kBtnImportar, importar);
        binder_->bind(TfrmImportacaoSITE::kBtnFechar, fechar);
        binder_->bind(TfrmImportacaoSITE::kBtnConsultar, consultar);
        binder_->bind(TfrmImportacaoSITE::kBtnRecuperaXML, recupera);
        // This is set before the first sync, so that sync already checks the radio.
        binder_->afterSync = [this] { afterSync(); };

        // This is the size without a browser. It grows to 900 by 700 once the main view is added.
        resize(520, 180);
        binder_->sync();
    }

private:
    void afterSync() {
        // QButtonGroup::button returns null for an id with no button, such as -1 when nothing is
        // chosen, and then no radio is checked.
        if (QAbstractButton* radio = radios_->button(model_.control(TfrmImportacaoSITE::kRgTipoImportacao).itemIndex))
            radio->setChecked(true);
#ifdef NOTADESK_WITH_WEBENGINE
        // The main browser appears once the portal download has made it.
        if (!view_ && model_.wb_webMain()) {
            // Only a WebEngineBrowser has a page to show. For any other Browser, view_ stays null
            // and the check runs again on each sync.
            if (auto* browser = dynamic_cast<WebEngineBrowser*>(model_.wb_webMain())) {
                view_ = new QWebEngineView(this);
                view_->setPage(browser->page());
                browserArea_->addWidget(view_, 1);
                resize(900, 700);
            }
        }
        // The small browser that shows the downloaded file, under the main one.
        if (!viewer_ && model_.WebBrowser1()) {
            if (auto* browser = dynamic_cast<WebEngineBrowser*>(model_.WebBrowser1())) {
                viewer_ = new QWebEngineView(this);
                viewer_->setObjectName(QStringLiteral("WebBrowser1"));
                viewer_->setPage(browser->page());
                // The height cap keeps the file viewer a strip under the main view, which holds
                // the area's stretch.
                viewer_->setMaximumHeight(160);
                browserArea_->addWidget(viewer_);
            }
        }
#endif
    }

    // Held by reference, so the model must outlive the dialog.
    TfrmImportacaoSITE& model_;
    ui::FormBinder* binder_ = nullptr;
    QButtonGroup* radios_ = nullptr;
    QVBoxLayout* browserArea_ = nullptr;
#ifdef NOTADESK_WITH_WEBENGINE
    QWebEngineView* view_ = nullptr;
    QWebEngineView* viewer_ = nullptr;
#endif
};

class RecuperaXMLView : public QDialog {
public:
    // Builds the key, captcha, picture and link grid; the status row; the warning; and the submit
    // button. It also builds a panel that is never shown, holding the tabs and the extra buttons,
    // so that every control the model uses has a bound widget.
    RecuperaXMLView(TfrmPrincipalRecuperaXML& model, ui::QtUiPort& port, QWidget* parent)
        : QDialog(parent), model_(model) {
        binder_ = new ui::FormBinder(model, port, this);
        auto* layout = new QVBoxLayout(this);
        auto* form = new QGridLayout;
        auto* key = new QLineEdit(this);
        auto* captcha = new QLineEdit(this);
        // Kept as a member because afterSync loads the captcha file into it.
        picture_ = new QLabel(this);
        picture_->setMinimumSize(180, 50);
        auto* link = new QPushButton(this);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        // A flat button styled as a link. The model's lb3 click starts a new consultation.
        link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline; text-align: left;"));
        form->addWidget(labelFor(model, TfrmPrincipalRecuperaXML::kEdtChaveNFe, this), 0, 0);
        // The key spans columns 1 and 2. The captcha box goes in column 1 with the picture beside
        // it, and the link sits under the picture.
        form->addWidget(key, 0, 1, 1, 2);
        form->addWidget(labelFor(model, TfrmPrincipalRecuperaXML::kEdtCaptcha, this), 1, 0);
        form->addWidget(captcha, 1, 1);
        form->addWidget(picture_, 1, 2);
        form->addWidget(link, 2, 2);
        layout->addLayout(form);

        auto* status = new QLabel(this);
        progress_ = new QProgressBar(this);
        auto* statusRow = new QHBoxLayout;
        statusRow->addWidget(status);
        statusRow->addWidget(progress_, 1);
        layout->addLayout(statusRow);

        auto* warning = new QLabel(this);
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        layout->addWidget(warning);

        auto* buttons = new QHBoxLayout;
        auto* importar = new QPushButton(this);
        buttons->addStretch();
        buttons->addWidget(importar);
        layout->addLayout(buttons);

        // What lies outside the visible area: the page text, the file made and the notice,
        // with the buttons that work on them; kept out of sight in a panel of their own.
        auto* hidden = new QWidget(this);
        auto* hiddenLayout = new QVBoxLayout(hidden);
        auto* tabs = new QTabWidget(hidden);
        auto* memo = new QPlainTextEdit(tabs);
        auto* xml = new QPlainTextEdit(tabs);
        xml->setReadOnly(true);
        auto* about = new QLabel(tabs);
        about->setWordWrap(true);
        about->setStyleSheet(QStringLiteral("color: red;"));
        // at throws if the page control has fewer than three items. The model defines exactly
        // three: page text, XML and about.
        const auto& pages = model.control(TfrmPrincipalRecuperaXML::kPageControl).items;
        tabs->addTab(memo, q(pages.at(0)));
        tabs->addTab(xml, q(pages.at(1)));
        tabs->addTab(about, q(pages.at(2)));
        hiddenLayout->addWidget(tabs);
        auto* hiddenButtons = new QHBoxLayout;
        auto* pegar = new QPushButton(hidden);
        auto* gerar = new QPushButton(hidden);
        auto* nova = new QPushButton(hidden);
        hiddenButtons->addWidget(pegar);
        hiddenButtons->addWidget(gerar);
        hiddenButtons->addWidget(nova);
        hiddenLayout->addLayout(hiddenButtons);
        // The panel is a child of the dialog but is in no layout. Hiding it stops it drawing over
        // the form, while its widgets stay alive for the binder.
        hidden->hide();

        binder_->bind(TfrmPrincipalRecuperaXML::kEdtChaveNFe, key);
        binder_->bind(TfrmPrincipalRecuperaXML::kEdtCaptcha, captcha);
        binder_->bind(TfrmPrincipalRecuperaXML::kLb3, link);
        binder_->bind(TfrmPrincipalRecuperaXML::kLblStatus, status);
        binder_->bind(TfrmPrincipalRecuperaXML::kLblAviso, warning);
        binder_->bind(TfrmPrincipalRecuperaXML::kBtnImportar, importar);
        binder_->bind(TfrmPrincipalRecuperaXML::kPageControl, tabs);
        binder_->bind(TfrmPrincipalRecuperaXML::kMemo2, memo);
        binder_->bind(TfrmPrincipalRecuperaXML::kWBXML, xml);
        binder_->bind(TfrmPrincipalRecuperaXML::kLblSobre, about);
        binder_->bind(TfrmPrincipalRecuperaXML::kBtnPegarHTML, pegar);
        binder_->bind(TfrmPrincipalRecuperaXML::kBtnGerarXML, gerar);
        binder_->bind(TfrmPrincipalRecuperaXML::kBtnNovaConsulta, nova);
        binder_->afterSync = [this] { afterSync(); };
        // The model is built before its view, so its completion and progress handlers already
        // exist and get wrapped here.
        routeCompletions(model.WebBrowser1(), *binder_);
        hidden->setVisible(false);
        resize(620, 260);
        binder_->sync();
    }

private:
    void afterSync() {
        // Image1's text is the path of the captcha file. afterSync runs on every sync, so the file
        // is reloaded only when that path changes.
        const std::string picture = model_.text(TfrmPrincipalRecuperaXML::kImage1);
        if (picture != shownPicture_) {
            shownPicture_ = picture;
            QPixmap pixmap;
            // An empty path leaves the pixmap null, which clears the picture. A file that cannot
            // be loaded also leaves it null.
            if (!picture.empty()) pixmap.load(q(picture));
            picture_->setPixmap(pixmap);
        }
        progress_->setVisible(model_.visible(TfrmPrincipalRecuperaXML::kProgressBar1));
        // progressoMaximo is 0 until the first progress report. QProgressBar shows a busy
        // indicator when its range is 0 to 0, so the floor of 1 gives a plain bar with value 0.
        progress_->setMaximum(std::max(1, model_.progressoMaximo));
        progress_->setValue(model_.progresso);
    }

    TfrmPrincipalRecuperaXML& model_;
    ui::FormBinder* binder_ = nullptr;
    QLabel* picture_ = nullptr;
    QProgressBar* progress_ = nullptr;
    // Starts empty, so an empty Image1 on the first sync loads nothing.
    std::string shownPicture_;
};

}  // namespace

// Each factory casts the FormModel to the class its name stands for, so the port must call it only
// for a model of that class.
void registerQtViews() {
    ui::QtUiPort::registerView(TfrmImportacaoSITE::kClassName,
                               [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
                                   return new ImportacaoSiteView(static_cast<TfrmImportacaoSITE&>(form), port, parent);
                               });
    ui::QtUiPort::registerView(TfrmPrincipalRecuperaXML::kClassName,
                               [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
                                   return new RecuperaXMLView(static_cast<TfrmPrincipalRecuperaXML&>(form), port, parent);
                               });
#ifdef NOTADESK_WITH_WEBENGINE
    // The browser factory must be registered before a retrieval form is created, because that
    // form's constructor makes its browser at once.
    installWebEngineBrowser();
#endif
}

}  // namespace portal
