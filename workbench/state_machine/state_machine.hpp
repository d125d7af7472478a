// The state-machine family's face: the workbench operation "state_machine".
#pragma once

#include "workbench/state_machine/operation.hpp"
