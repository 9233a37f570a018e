#pragma once

#include "platform/AppError.h"

// An error that ends a step's loop with the step's error box.
class StepError : public AppError {
public:
    explicit StepError(const QString& message) : AppError(message) {}
};
