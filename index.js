'use strict';
// Loads the compiled addon and exports exactly what it defines.
module.exports = require('./build/Release/quorin_project_detector.node');
