// Runs the Khronos glTF validator on one file and prints its report's summary as JSON:
//   node validate_gltf.js VALIDATOR_MODULE_DIR FILE
// Exit status 0 with a report, 3 when the validator module cannot be loaded.
'use strict';
const fs = require('fs');
const path = require('path');
let validator;
try {
  validator = require(process.argv[2]);
} catch (e) {
  console.log(JSON.stringify({unavailable: String(e.message || e)}));
  process.exit(3);
}
const file = process.argv[3];
const bytes = new Uint8Array(fs.readFileSync(file));
validator.validateBytes(bytes, {
  uri: path.basename(file),
  maxIssues: 0,
  writeTimestamp: false,
  externalResourceFunction: (uri) => new Promise((resolve, reject) => {
    fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) => {
      if (error) reject(error.toString()); else resolve(new Uint8Array(data));
    });
  }),
}).then((report) => {
  const messages = report.issues.messages.map((m) => `${m.severity} ${m.code} ${m.pointer || ''} ${m.message}`);
  console.log(JSON.stringify({
    errors: report.issues.numErrors, warnings: report.issues.numWarnings, infos: report.issues.numInfos,
    hints: report.issues.numHints, messages, info: report.info,
  }));
}, (error) => {
  console.log(JSON.stringify({errors: 1, warnings: 0, messages: [String(error)]}));
});
