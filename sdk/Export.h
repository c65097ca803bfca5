// libTarnwick.so, the component with this binding inside it, is built with
// every symbol hidden; TARNWICK_API marks the calls, objects and classes of
// the installed headers that it exports.
#pragma once

#define TARNWICK_API __attribute__((visibility("default")))
