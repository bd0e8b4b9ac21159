'use strict';
// Every handler runs through `guard`, so that a fault in one request becomes an error response
// (or a log line for a notification) and never reaches the connection or the process.

const { ResponseError, ErrorCodes } = require('vscode-languageserver/node');

class RequestFailure extends ResponseError {}

// A request the client got wrong (unknown document, bad position): answered with InvalidParams.
function invalidParams(message) {
  return new RequestFailure(ErrorCodes.InvalidParams, message);
}

function describe(error) {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

function guardRequest(log, name, handler) {
  return async (...args) => {
    try {
      return await handler(...args);
    } catch (error) {
      if (error instanceof ResponseError) return error;
      log(`${name} failed: ${error && error.stack ? error.stack : describe(error)}`);
      return new ResponseError(ErrorCodes.InternalError, `${name} failed: ${describe(error)}`);
    }
  };
}

function guardNotification(log, name, handler) {
  return (...args) => {
    try {
      const result = handler(...args);
      if (result && typeof result.then === 'function') {
        result.then(undefined, (error) => log(`${name} failed: ${error && error.stack ? error.stack : describe(error)}`));
      }
    } catch (error) {
      log(`${name} failed: ${error && error.stack ? error.stack : describe(error)}`);
    }
  };
}

module.exports = { guardRequest, guardNotification, invalidParams, describe };
