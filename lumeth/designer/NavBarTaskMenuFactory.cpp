// The task menu only for navigation bars, only as a task-menu extension.
#include "designer/NavBarTaskMenuFactory.h"

#include "designer/NavBarTaskMenu.h"

#include <lumeth/Navrix_Control.h>

#include <QtDesigner/QDesignerTaskMenuExtension>

namespace lumeth {

NavBarTaskMenuFactory::NavBarTaskMenuFactory(QExtensionManager* parent) : QExtensionFactory(parent) {}

QObject* NavBarTaskMenuFactory::createExtension(QObject* object, const QString& iid, QObject* parent) const
{
    auto* bar = qobject_cast<Navrix_Control*>(object);
    if (!bar || iid != Q_TYPEID(QDesignerTaskMenuExtension))
        return nullptr;
    return new NavBarTaskMenu(bar, parent);
}

}  // namespace lumeth
