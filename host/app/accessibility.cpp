#include "host/app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The viewport of a text pane: its focus proxy is the pane, so it would read as focused with it.
class ViewportAccessible final : public QAccessibleWidget {
public:
    explicit ViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
};

QAccessibleInterface* HostAccessible(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A top-level QWidget reads as a filler; the setup window is the application's frame.
    if (className == QLatin1String("SetupWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QWidget") &&
        widget->objectName() == QLatin1String("qt_scrollarea_viewport") &&
        (qobject_cast<QPlainTextEdit*>(widget->parent()) ||
         qobject_cast<QTextEdit*>(widget->parent())))
        return new ViewportAccessible(widget);
    return nullptr;
}

} // namespace

void InstallHostAccessibility() {
    static const bool installed = (QAccessible::installFactory(&HostAccessible), true);
    (void)installed;
}
