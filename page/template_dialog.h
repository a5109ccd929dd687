#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <cstdint>
#include <map>
#include <string>

class QWidget;

// Moves data between a dialog's members and its controls, in one direction per exchange.
class DataExchange {
public:
    DataExchange(class TemplateDialog& dialog, bool saveAndValidate)
        : dialog_(dialog), saving_(saveAndValidate) {}
    bool Saving() const { return saving_; }
    // Check box state <-> 0/1. Showing a state emits no clicked signal, so command handlers
    // connected to clicks do not run.
    void Check(int controlId, int32_t& value);
    // Edit, static text or button caption <-> text (UTF-8 bytes; shown as plain text).
    void Text(int controlId, std::string& value);
    // Binds a control object (no data moves); `control` receives the widget of `controlId`.
    template <class W> void Control(int controlId, W*& control);
    // Set when a control was missing or of the wrong kind; UpdateData then fails.
    bool Failed() const { return failed_; }

private:
    TemplateDialog& dialog_;
    bool saving_;
    bool failed_ = false;
};

// A dialog built from one of the module's dialog templates: controls made at their template
// positions (dialog units turned into pixels from the template font), found again by id. A
// static text, check box or button whose text does not fit its template size in that font is
// widened until it does (a static text tall enough for two lines wraps first); the controls to
// its right move along and the dialog grows when they reach its edge.
// Subclasses override DoDataExchange, OnInitDialog and ConnectCommands (their message map).
// Each control has objectName "ctl<id>" and the property "controlId". The resources must be
// registered (RegisterModuleResources, resources/module_resources.h) before Create or DoModal.
// Kinds: auto check box QCheckBox, list box QListWidget (single selection), push buttons
// QPushButton (IDOK and IDCANCEL run OnOK and OnCancel), static text QLabel, edit QLineEdit.
class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TemplateDialog(int templateId, QWidget* parent = nullptr);
    ~TemplateDialog() override;

    // Makes the window from the template and runs OnInitDialog: a borderless child of `parent`
    // for a WS_CHILD template, else a modeless pop-up owned by `parent`; shown when the template
    // says WS_VISIBLE. false when the template is missing (the resources are not registered).
    bool Create(QWidget* parent);
    // Makes the window as a modal pop-up, runs OnInitDialog and the modal loop. 1 (IDOK) when the
    // user pressed OK, 2 (IDCANCEL) otherwise; -1 when the template is missing.
    int DoModal();
    // What OnInitDialog returned during the last Create or DoModal (0 before either).
    int InitResult() const { return initResult_; }

    // The control with that id, or null.
    QWidget* GetDlgItem(int controlId) const;
    // true: controls to members; false: members to controls. false when the exchange failed.
    bool UpdateData(bool saveAndValidate = true);
    int TemplateId() const { return templateId_; }

    // Dialog units to pixels for this dialog's template font: x and width by a quarter of the
    // font's average character width, y and height by an eighth of its height.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

    // Enter on the default button, Escape and the close box end the dialog the way OK and Cancel
    // do; Escape is refused while the template's Cancel button is disabled (so the page, whose
    // Cancel button never is enabled, cannot be closed by it).
    void accept() override;
    void reject() override;

protected:
    virtual void DoDataExchange(DataExchange& dx);
    // Base initialisation: shows the members in the controls. Returns 1.
    virtual int OnInitDialog();
    // Connects command ids to handlers, once, after the controls are made.
    virtual void ConnectCommands() {}
    // OK takes the controls into the members and ends with IDOK; Cancel ends with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();

private:
    bool BuildFromTemplate();
    // Widens each static text, check box and button whose text does not fit its template size
    // in the dialog font, pushing the controls to its right along, and gives a static text whose
    // line is taller than its control the height it lacks where that is free; the dialog's new
    // size.
    QSize FitTexts(QSize size);
    // Makes each edit's prompt (a static text above it) its buddy.
    void LinkPrompts();
    void SetDialogFont(const QFont& font);
    int templateId_;
    bool built_ = false;
    std::map<int, QWidget*> controls_;
    uint32_t style_ = 0;
    QString caption_;
    int baseUnitX_ = 0;
    int baseUnitY_ = 0;
    int initResult_ = 0;
};

template <class W> void DataExchange::Control(int controlId, W*& control) {
    control = qobject_cast<W*>(dialog_.GetDlgItem(controlId));
    if (!control)
        failed_ = true;
}
