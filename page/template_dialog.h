#pragma once

#include <QDialog>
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
    // Check box state <-> 0/1.
    void Check(int controlId, int32_t& value);
    // Edit or static text <-> text (UTF-8 bytes).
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
// positions (dialog units turned into pixels from the template font), found again by id.
// Subclasses override DoDataExchange, OnInitDialog and ConnectCommands (their message map).
class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TemplateDialog(int templateId, QWidget* parent = nullptr);
    ~TemplateDialog() override;

    // Makes the window as a modeless child of `parent` (shown when the template says visible)
    // and runs OnInitDialog. false when the template is missing.
    bool Create(QWidget* parent);
    // Makes the window as a modal pop-up, runs OnInitDialog and the modal loop. 1 (IDOK) when the
    // user pressed OK, 2 (IDCANCEL) otherwise.
    int DoModal();

    // The control with that id, or null.
    QWidget* GetDlgItem(int controlId) const;
    // true: controls to members; false: members to controls. false when the exchange failed.
    bool UpdateData(bool saveAndValidate = true);
    int TemplateId() const { return templateId_; }

    // Dialog units to pixels for this dialog's template font.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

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
    void BuildFromTemplate();
    int templateId_;
    bool built_ = false;
    std::map<int, QWidget*> controls_;
};

template <class W> void DataExchange::Control(int controlId, W*& control) {
    control = qobject_cast<W*>(dialog_.GetDlgItem(controlId));
    if (!control)
        failed_ = true;
}
