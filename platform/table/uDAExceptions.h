#pragma once
// Errors of the table platform. The two classes are siblings under the
// project's Exception base: catching one never catches the other.

#include "RtlExceptions.h"

// Errors of the data-access layer and the table stream: "Couldn't find record
// #%s", "Primary key violation is detected", "Invalid BusinessRulesID "%s"",
// "DataTable cannot be NIL" and the like.
class EDAException : public Exception {
public:
    using Exception::Exception;
};

// Errors of the dataset framework: a wrong state ("Dataset not in edit or
// insert mode"), an unknown field ("Field '%s' not found"), a missing required
// value, a read-only dataset, a closed table.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};
