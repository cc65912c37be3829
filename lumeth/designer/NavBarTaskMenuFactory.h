// Makes the task-menu extension for every navigation bar on a Designer form.
#pragma once

#include <QtDesigner/QExtensionFactory>

namespace lumeth {

class NavBarTaskMenuFactory : public QExtensionFactory {
    Q_OBJECT

public:
    explicit NavBarTaskMenuFactory(QExtensionManager* parent = nullptr);

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;
};

}  // namespace lumeth
