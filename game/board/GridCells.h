#pragma once
// The board used in play: a grid whose entries are the blocks lying on it.
#include "engine/core/Object.h"
#include "game/board/Cell.h"
#include "game/board/Grid.h"

class GridCells : public Quadrille::Grid<engine::Ref<Cell>> {};
