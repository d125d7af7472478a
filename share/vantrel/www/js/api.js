// Calls to the local app. Every failure becomes an ApiError whose message is what the server said,
// or, for a request the app would refuse for its size, which limit it passes, by how much and
// what to change, said before anything is sent.
import { bytes, overLimit } from './limits.js';

export class ApiError extends Error {}

// The local app's limits: the bytes of one request body, and of one question or solver input.
export const requestLimit = 32768;
export const inputLimit = 4096;

const bodyOf = (body) => JSON.stringify(body);

async function call(method, url, body) {
  const text = body === undefined ? undefined : bodyOf(body);
  const size = text === undefined ? 0 : bytes(text);
  const tooLarge = overLimit('The request', size, requestLimit, 'for one request to the local app');
  if (tooLarge) throw new ApiError(`${tooLarge} Shorten the input by at least ${size - requestLimit} bytes.`);
  let response;
  try {
    response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: text,
    });
  } catch (error) {
    throw new ApiError(`The local app did not answer (${error.message}). Is vantrel-app still running?`);
  }
  const answer = await response.text();
  if (!response.ok) throw new ApiError(`${response.status} ${response.statusText}: ${answer}`);
  try {
    return JSON.parse(answer);
  } catch {
    throw new ApiError(`The app answered something that is not JSON: ${answer.slice(0, 200)}`);
  }
}

// A question or solver input longer than the solver reads is refused here with its figures.
function checkInput(what, input) {
  const size = bytes(input);
  const tooLong = overLimit(what, size, inputLimit, 'that the solver reads');
  if (tooLong) throw new ApiError(`${tooLong} Shorten it by at least ${size - inputLimit} bytes.`);
}

export const isBundle = (doc) => doc !== null && typeof doc === 'object' && 'verification' in doc && 'answer' in doc;
export const isErrorBundle = (doc) => isBundle(doc) && doc.status === 'error';

export const catalog = () => call('GET', '/api/catalog');
export async function identify(input) {
  checkInput('The question', input);
  return call('POST', '/api/identify', { input });
}
export async function solve(request) {
  checkInput(request.mode === 'auto' ? 'The question' : 'The input', request.input);
  return call('POST', '/api/solve', request);
}

const workbenchRequest = (topic, input, payload) => ({ domain: 'workbench', topic, input, payload });

// The bytes of the request body of a workbench operation, as sent.
export const workbenchBytes = (topic, input = '', payload = '') => bytes(bodyOf(workbenchRequest(topic, input, payload)));

// A workbench operation; the answer is a document or a bundle, told apart by content.
export const workbench = (topic, input = '', payload = '') => call('POST', '/api/workbench', workbenchRequest(topic, input, payload));

// A workbench operation that answers a document: an error bundle is thrown as its message.
export async function workbenchDocument(topic, input = '', payload = '') {
  const answer = await workbench(topic, input, payload);
  if (isErrorBundle(answer)) throw new ApiError(answer.answer.text);
  return answer;
}
