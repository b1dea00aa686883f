// The page's view of the running game, for its tests: the observable state as JSON text, the same
// the input script's `state` command writes.
Module['grainfallState'] = function() {
  return UTF8ToString(_grainfall_state());
};
// Starts the frame-time figures in the "web" part of the state afresh.
Module['grainfallClearFrameTimes'] = function() {
  _grainfall_clear_frame_times();
};
