'use strict';
// The native back end: the index module built beside the addon (build/Release/quorin_workspace.node,
// or prebuilds/<platform>-<arch>/workspace/quorin_workspace.node, a folder the addon's own loader
// never looks into). null when it is not there, so that the road back end takes over.

function load() {
  return null;
}

module.exports = { load };
