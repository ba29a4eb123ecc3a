/*
 * Plain constructor and destructor of TerminationSignals; no handlers are installed here.
 */
#include "platform/termination.h"

namespace clockwren {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() = default;

}  // namespace clockwren
