#pragma once

#include "platform/systemshutdown.h"

#include <QStringList>

namespace korvo::test {

// Stands in for the computer's power-off and the system journal: remembers the requests and
// notes, and turns nothing off.
class FakeSystemShutdown : public SystemShutdown
{
public:
    bool powerOff(QString& refusal) override;
    void writeToJournal(const QString& text) override;

    int requests = 0;
    bool startable = true; // what powerOff answers
    QString refusalText = QStringLiteral("Access denied");
    QStringList journal;
};

} // namespace korvo::test
